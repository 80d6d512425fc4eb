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

/** The blend weight (0–256) for a mask confidence (0–255). */
export function edgeWeight(confidence: number): number {
  if (confidence <= LOW) return 0;
  if (confidence >= HIGH) return 256;
  return Math.round(((confidence - LOW) * 256) / (HIGH - LOW));
}

const WEIGHTS = Uint16Array.from({ length: 256 }, (_, c) => edgeWeight(c));

/**
 * Replaces the background of a band of RGBA (or RGBX/BGRX, same order in both) pixels in place.
 * `pixels` and `background` hold `width` × `rows` pixels starting at row `bandY` of a picture
 * `height` rows tall; the mask covers the whole picture.
 */
export function compositeBand(
  pixels: Uint8Array,
  background: Uint8Array,
  mask: PersonMask,
  width: number,
  height: number,
  bandY: number,
  rows: number,
): void {
  const { data, width: mw, height: mh } = mask;
  const sx = mw / width;
  const sy = mh / height;
  // Horizontal sample positions are the same on every row: fixed point, 8 fraction bits.
  const x0 = new Int32Array(width);
  const fx = new Int32Array(width);
  for (let x = 0; x < width; x += 1) {
    const m = Math.min(Math.max((x + 0.5) * sx - 0.5, 0), mw - 1);
    x0[x] = Math.min(Math.floor(m), mw - 2 < 0 ? 0 : mw - 2);
    fx[x] = Math.round((m - x0[x]) * 256);
  }
  const step = mw > 1 ? 1 : 0;
  for (let row = 0; row < rows; row += 1) {
    const m = Math.min(Math.max((bandY + row + 0.5) * sy - 0.5, 0), mh - 1);
    const y0 = Math.min(Math.floor(m), Math.max(mh - 2, 0));
    const fy = Math.round((m - y0) * 256);
    const top = y0 * mw;
    const bottom = (mh > 1 ? y0 + 1 : y0) * mw;
    let i = row * width * 4;
    for (let x = 0; x < width; x += 1, i += 4) {
      const a = top + x0[x];
      const b = bottom + x0[x];
      const f = fx[x];
      const upper = data[a] * (256 - f) + data[a + step] * f;
      const lower = data[b] * (256 - f) + data[b + step] * f;
      const w = WEIGHTS[(upper * (256 - fy) + lower * fy + 32768) >> 16];
      if (w === 256) continue;
      if (w === 0) {
        pixels[i] = background[i];
        pixels[i + 1] = background[i + 1];
        pixels[i + 2] = background[i + 2];
        continue;
      }
      pixels[i] = background[i] + (((pixels[i] - background[i]) * w) >> 8);
      pixels[i + 1] = background[i + 1] + (((pixels[i + 1] - background[i + 1]) * w) >> 8);
      pixels[i + 2] = background[i + 2] + (((pixels[i + 2] - background[i + 2]) * w) >> 8);
    }
  }
}
