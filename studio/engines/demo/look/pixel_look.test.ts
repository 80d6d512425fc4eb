import { describe, expect, it } from 'vitest';
import { filterPixel, parseFilterList } from './filter_functions';
import { PixelLook } from './pixel_look';

// Opaque colours at the range edges and between, a half-covered pixel and one outside the picture;
// an odd count, so the SIMD kernel's four-pixel groups do not fit exactly.
const PIXELS: [number, number, number, number][] = [
  [0, 0, 0, 255],
  [255, 255, 255, 255],
  [200, 100, 50, 255],
  [12, 240, 90, 255],
  [128, 128, 128, 128],
  [30, 60, 90, 0],
  [250, 5, 130, 255],
];

describe.each(['simd', 'script'] as const)('a look over picture pixels (%s)', (kind) => {
  it.each(['contrast(1.08) saturate(1.14)', 'grayscale(1) contrast(1.34) brightness(1.02)', 'hue-rotate(90deg)'])(
    '%s gives the filter’s colours and keeps each pixel’s alpha',
    (filter) => {
      const stages = parseFilterList(filter)!;
      const look = new PixelLook(stages, PIXELS.length, { simd: kind === 'simd' });
      expect(look.kind).toBe(kind);
      const out = look.apply(Uint8ClampedArray.from(PIXELS.flat()));
      PIXELS.forEach(([r, g, b, a], i) => {
        const expected = filterPixel(stages, [r, g, b]);
        expect(out[i * 4 + 3]).toBe(a);
        expected.forEach((v, c) => expect(Math.abs(out[i * 4 + c] - v)).toBeLessThanOrEqual(1));
      });
    },
  );
});
