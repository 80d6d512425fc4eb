// Puts the person over the background picture: the segmentation mask (lower resolution than the
// frame, one confidence byte per cell) is sampled bilinearly at each pixel and passed through a
// soft ramp, so the edge blends over a few pixels instead of stepping with the mask's cells.

/** A person mask: `width` × `height` confidence bytes (0 background … 255 person). */
export interface PersonMask {
  width: number;
  height: number;
  data: Uint8Array;
}

/** Confidence below LOW is all background, above HIGH all person; between, a linear blend. */
const LOW = 128;
const HIGH = 208;

/** The person's share (0 background … 255 person) for a mask confidence (0–255). */
export function edgeWeight(confidence: number): number {
  if (confidence <= LOW) return 0;
  if (confidence >= HIGH) return 255;
  return Math.round(((confidence - LOW) * 255) / (HIGH - LOW));
}

const WEIGHTS = Uint8Array.from({ length: 256 }, (_, c) => edgeWeight(c));

/**
 * The person's share at every pixel of a band of `width` × `rows` pixels starting at row `bandY`
 * of a picture `height` rows tall. Computed once per mask, and reused for every frame until the
 * next mask arrives.
 */
export function maskWeights(mask: PersonMask, width: number, height: number, bandY: number, rows: number): Uint8Array {
  const { data, width: mw, height: mh } = mask;
  const out = new Uint8Array(width * rows);
  const sx = mw / width;
  const sy = mh / height;
  // Horizontal sample positions are the same on every row: fixed point, 8 fraction bits.
  const x0 = new Int32Array(width);
  const fx = new Int32Array(width);
  const lastX = Math.max(mw - 2, 0);
  for (let x = 0; x < width; x += 1) {
    const m = Math.min(Math.max((x + 0.5) * sx - 0.5, 0), mw - 1);
    x0[x] = Math.min(Math.floor(m), lastX);
    fx[x] = Math.round((m - x0[x]) * 256);
  }
  const step = mw > 1 ? 1 : 0;
  for (let row = 0; row < rows; row += 1) {
    const m = Math.min(Math.max((bandY + row + 0.5) * sy - 0.5, 0), mh - 1);
    const y0 = Math.min(Math.floor(m), Math.max(mh - 2, 0));
    const fy = Math.round((m - y0) * 256);
    const top = y0 * mw;
    const bottom = (mh > 1 ? y0 + 1 : y0) * mw;
    const base = row * width;
    for (let x = 0; x < width; x += 1) {
      const a = top + x0[x];
      const b = bottom + x0[x];
      const f = fx[x];
      const upper = data[a] * (256 - f) + data[a + step] * f;
      const lower = data[b] * (256 - f) + data[b + step] * f;
      out[base + x] = WEIGHTS[(upper * (256 - fy) + lower * fy + 32768) >> 16];
    }
  }
  return out;
}

/**
 * Puts the person over the background in place: `pixels` and `background` are opaque 4-byte
 * pixels in the same channel order, `weights` the person's share of each (from maskWeights).
 * Where only the background shows, its pixel is copied whole.
 */
export function blendBand(pixels: Uint8Array, background: Uint8Array, weights: Uint8Array): void {
  const camera32 = new Uint32Array(pixels.buffer, pixels.byteOffset, weights.length);
  const background32 = new Uint32Array(background.buffer, background.byteOffset, weights.length);
  for (let p = 0, i = 0; p < weights.length; p += 1, i += 4) {
    const w = weights[p];
    if (w === 255) continue;
    if (w === 0) {
      camera32[p] = background32[p];
      continue;
    }
    const f = w + (w >> 7); // 0…256
    pixels[i] = background[i] + (((pixels[i] - background[i]) * f) >> 8);
    pixels[i + 1] = background[i + 1] + (((pixels[i + 1] - background[i + 1]) * f) >> 8);
    pixels[i + 2] = background[i + 2] + (((pixels[i + 2] - background[i + 2]) * f) >> 8);
  }
}

/** maskWeights and blendBand in one step. */
export function compositeBand(
  pixels: Uint8Array,
  background: Uint8Array,
  mask: PersonMask,
  width: number,
  height: number,
  bandY: number,
  rows: number,
): void {
  blendBand(pixels, background, maskWeights(mask, width, height, bandY, rows));
}
