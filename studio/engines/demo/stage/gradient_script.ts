// The 2D canvas's radial gradient computed in script, for the stage background. In software,
// Chromium 102 spends ~62 ms painting a full 1280×720 two-point gradient; the same pixels computed
// here (or in gradient_simd.ts) cost a few milliseconds and one putImageData.
//
// The canvas's rules for circles (x0, y0, r0) → (x1, y1, r1): a pixel centre takes the largest t
// with r(t) ≥ 0 whose circle passes through it; colours between stops are interpolated in
// non-premultiplied sRGB; t pads outside the stops. Skia then adds its 8×8 ordered dither (±0.49
// of a level) before rounding to bytes, which is why the stage shows no banding; the same dither
// here gives the canvas's very bytes (stage_gradient_samples.json).

/** The circles of a radial gradient: x0, y0, r0, x1, y1, r1. */
export type Circles = readonly [number, number, number, number, number, number];

/** What a pixel needs, per frame: the quadratic a·t² − 2b·t + c = 0 of its centre. */
export interface ConicalGeometry {
  x0: number;
  y0: number;
  r0: number;
  cdx: number;
  cdy: number;
  dr: number;
  /** |c1 − c0|² − (r1 − r0)², negative when the first circle lies inside the second. */
  a: number;
}

/** Colour stops as levels: offsets strictly increasing, colours opaque. */
export interface Ramp {
  offsets: number[];
  /** [r, g, b] in levels 0..255 per stop. */
  colours: [number, number, number][];
}

/**
 * The geometry, or null unless the first circle lies strictly inside the second. That case covers
 * every pixel exactly once (no unpainted areas, no cone), so the larger root is always the answer.
 */
export function conicalGeometry([x0, y0, r0, x1, y1, r1]: Circles): ConicalGeometry | null {
  const cdx = x1 - x0;
  const cdy = y1 - y0;
  const dr = r1 - r0;
  if (!(r0 >= 0 && dr > 0 && Math.hypot(cdx, cdy) < dr)) return null;
  return { x0, y0, r0, cdx, cdy, dr, a: cdx * cdx + cdy * cdy - dr * dr };
}

/** t of the pixel centre (px, py). */
export function gradientT(g: ConicalGeometry, px: number, py: number): number {
  const dx = px - g.x0;
  const dy = py - g.y0;
  const b = dx * g.cdx + dy * g.cdy + g.r0 * g.dr;
  const c = dx * dx + dy * dy - g.r0 * g.r0;
  // The discriminant is ≥ 0 everywhere here; rounding may take it just below at the focal point.
  return (b - Math.sqrt(Math.max(b * b - g.a * c, 0))) / g.a;
}

const HEX_COLOUR = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

/** The ramp of `[offset, "#rrggbb"]` stops; null for anything else (other colour forms, repeated offsets). */
export function parseRamp(stops: readonly (readonly [number, string])[]): Ramp | null {
  const offsets: number[] = [];
  const colours: Ramp['colours'] = [];
  for (const [offset, colour] of stops) {
    const match = HEX_COLOUR.exec(colour);
    const previous = offsets.at(-1) ?? -Infinity;
    if (!match || !(offset >= 0 && offset <= 1) || offset <= previous) return null;
    offsets.push(offset);
    colours.push([1, 2, 3].map((i) => parseInt(match[i], 16)) as [number, number, number]);
  }
  return offsets.length >= 2 ? { offsets, colours } : null;
}

/** Skia's 8×8 ordered dither at pixel (x, y), in levels: (k − 31.5) / 64 for k = 0..63. */
export function ditherAt(x: number, y: number): number {
  const X = x & 7;
  const Y = (y ^ x) & 7;
  const m = ((Y & 1) << 5) | ((X & 1) << 4) | ((Y & 2) << 2) | ((X & 2) << 1) | ((Y & 4) >> 1) | ((X & 4) >> 2);
  return m * (2 / 128) - 63 / 128;
}

/** Channel `c` of the ramp at t, in levels (not rounded): padded outside the stops. */
export function rampLevel(ramp: Ramp, t: number, c: number): number {
  const { offsets, colours } = ramp;
  let level = colours[0][c];
  // A sum of clamped segments: no branch on which segment t falls in.
  for (let k = 0; k + 1 < offsets.length; k += 1) {
    const span = offsets[k + 1] - offsets[k];
    const u = Math.min(Math.max(t, offsets[k]), offsets[k + 1]) - offsets[k];
    level += (u * (colours[k + 1][c] - colours[k][c])) / span;
  }
  return level;
}

/** Entries of the script painter's colour table over t in [0, 1]: off by at most 0.004 of a level. */
const TABLE_STEPS = 4096;

/** The ramp's levels (plus the half level that rounding adds) at TABLE_STEPS + 1 points of t, per channel. */
function rampTable(ramp: Ramp): Float32Array[] {
  return [0, 1, 2].map((c) => {
    const table = new Float32Array(TABLE_STEPS + 1);
    for (let i = 0; i <= TABLE_STEPS; i += 1) table[i] = rampLevel(ramp, i / TABLE_STEPS, c) + 0.5;
    return table;
  });
}

/** Paints the gradient over `width` × `height` opaque RGBA pixels (little-endian words). */
export function paintGradientScript(
  g: ConicalGeometry,
  ramp: Ramp,
  pixels: Uint32Array,
  width: number,
  height: number,
): void {
  const [red, green, blue] = rampTable(ramp);
  const dither = new Float32Array(64);
  for (let i = 0; i < 64; i += 1) dither[i] = ditherAt(i & 7, i >> 3);
  const { a, cdx } = g;
  for (let y = 0; y < height; y += 1) {
    const dy = y + 0.5 - g.y0;
    const bRow = dy * g.cdy + g.r0 * g.dr;
    const cRow = dy * dy - g.r0 * g.r0;
    const ditherRow = (y & 7) * 8;
    const rowStart = y * width;
    for (let x = 0; x < width; x += 1) {
      const dx = x + 0.5 - g.x0;
      const b = dx * cdx + bRow;
      const t = (b - Math.sqrt(Math.max(b * b - a * (dx * dx + cRow), 0))) / a;
      const i = t <= 0 ? 0 : t >= 1 ? TABLE_STEPS : (t * TABLE_STEPS + 0.5) | 0;
      const d = dither[ditherRow + (x & 7)];
      // A blend of stops plus less than half a level of dither needs no clamp before truncation.
      pixels[rowStart + x] = (red[i] + d) | 0 | (((green[i] + d) | 0) << 8) | (((blue[i] + d) | 0) << 16) | 0xff000000;
    }
  }
}
