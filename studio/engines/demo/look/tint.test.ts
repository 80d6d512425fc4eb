import { describe, expect, it } from 'vitest';
import { blendTint, parseTint } from './tint';

describe('tints', () => {
  it.each([
    // alpha 0.15 → 38; premultiplied 236 × 38 / 255 = 35.2 → 35, 72 → 10.7 → 11, 153 → 22.8 → 23
    ['rgba(236, 72, 153, 0.15)', { r: 35, g: 11, b: 23, a: 38 }],
    ['rgba(255, 255, 255, 0.03)', { r: 8, g: 8, b: 8, a: 8 }],
    ['rgb(10 20 30 / 50%)', { r: 5, g: 10, b: 15, a: 128 }],
    ['#0A84FF', { r: 10, g: 132, b: 255, a: 255 }],
    ['#fff8', { r: 136, g: 136, b: 136, a: 136 }],
    ['transparent', { r: 0, g: 0, b: 0, a: 0 }],
    ['', { r: 0, g: 0, b: 0, a: 0 }],
  ])('%j', (text, tint) => {
    expect(parseTint(text)).toEqual(tint);
  });

  it.each(['hotpink', 'hsl(10 20% 30%)', 'rgba(1, 2)', '#12', 'rgba(a, b, c, d)'])(
    '%j is left to the canvas',
    (text) => {
      expect(parseTint(text)).toBeNull();
    },
  );

  it.each([
    [200, 35, 38, 35 + 170], // 200 × 217 / 255 = 170.2
    [0, 35, 38, 35],
    [255, 0, 0, 255],
    [255, 255, 255, 255],
    [100, 64, 128, 64 + 50], // 100 × 127 / 255 = 49.8
  ])('level %i under channel %i at alpha %i gives %i', (level, channel, alpha, out) => {
    expect(blendTint(level, channel, alpha)).toBe(out);
  });
});
