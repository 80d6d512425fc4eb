// Looks, test pattern and statistics shared by the demo renderer's benchmark page.

/** The demo looks of the studio's catalogue: the default, a persona's and every style effect. */
export const LOOKS = [
  { name: 'default', filter: 'contrast(1.06) saturate(1.08)', tint: 'transparent' },
  { name: 'persona Sora', filter: 'contrast(1.08) saturate(1.14)', tint: 'rgba(245, 158, 11, 0.05)' },
  { name: 'Cyberpunk', filter: 'contrast(1.25) saturate(1.45) hue-rotate(-16deg)', tint: 'rgba(236, 72, 153, 0.15)' },
  { name: 'Anime Cel', filter: 'contrast(1.3) saturate(1.45) brightness(1.04)', tint: 'rgba(56, 189, 248, 0.12)' },
  { name: '3D Toon', filter: 'contrast(1.1) saturate(1.32) brightness(1.06)', tint: 'rgba(48, 209, 88, 0.09)' },
  { name: 'Cinema Noir', filter: 'grayscale(1) contrast(1.34) brightness(1.02)', tint: 'rgba(255, 255, 255, 0.03)' },
  { name: 'Golden Hour', filter: 'contrast(1.12) saturate(1.22) sepia(0.24)', tint: 'rgba(245, 158, 11, 0.14)' },
  {
    name: 'Hologram',
    filter: 'contrast(1.22) saturate(1.4) hue-rotate(155deg) brightness(1.08)',
    tint: 'rgba(10, 132, 255, 0.2)',
  },
] as const;

/** 1280×720 pixels, every one a different colour. */
export function pattern(w: number, h: number): ImageData {
  const data = new ImageData(w, h);
  const px = new Uint32Array(data.data.buffer);
  for (let i = 0; i < w * h; i += 1) {
    const r = i & 255;
    const g = (i >> 8) & 255;
    const b = ((i >> 16) * 37 + (i >> 8)) & 255;
    px[i] = (r | (g << 8) | (b << 16) | 0xff000000) >>> 0;
  }
  return data;
}

export function median(values: number[]): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Largest difference of any colour channel (alpha ignored) and how many channels differ. */
export function maxChannelDifference(a: ArrayLike<number>, b: ArrayLike<number>): { max: number; differing: number } {
  let max = 0;
  let differing = 0;
  for (let i = 0; i < a.length; i += 1) {
    if ((i & 3) === 3) continue;
    const d = Math.abs(a[i] - b[i]);
    if (d) differing += 1;
    if (d > max) max = d;
  }
  return { max, differing };
}
