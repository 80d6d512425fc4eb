import { describe, expect, it } from 'vitest';
import { compositeBand, edgeWeight, type PersonMask } from './composite';

// Camera pixels are grey 200, background pixels grey 40: every output channel tells how much of
// the person (1) or the background (0) it holds.

const CAMERA = 200;
const BACKGROUND = 40;

function run(mask: PersonMask, width: number, height: number, bandY = 0, rows = height): number[][] {
  const pixels = new Uint8Array(width * rows * 4).fill(CAMERA);
  const background = new Uint8Array(width * rows * 4).fill(BACKGROUND);
  // Both pictures are opaque, as camera frames and decoded pictures are.
  for (let i = 3; i < pixels.length; i += 4) pixels[i] = background[i] = 255;
  compositeBand(pixels, background, mask, width, height, bandY, rows);
  return Array.from({ length: rows }, (_, y) =>
    Array.from({ length: width }, (_, x) => {
      const i = (y * width + x) * 4;
      expect(pixels[i + 3]).toBe(255);
      expect(new Set([pixels[i], pixels[i + 1], pixels[i + 2]]).size).toBe(1);
      return (pixels[i] - BACKGROUND) / (CAMERA - BACKGROUND);
    }),
  );
}

const mask = (width: number, height: number, at: (x: number, y: number) => number): PersonMask => ({
  width,
  height,
  data: Uint8Array.from({ length: width * height }, (_, i) => at(i % width, Math.floor(i / width))),
});

describe('compositeBand', () => {
  it.each([
    ['a sure person keeps the camera', 255, 1],
    ['a sure background shows the picture', 0, 0],
    ['low confidence is background', 100, 0],
    ['high confidence is person', 230, 1],
  ])('%s', (_, confidence, share) => {
    const out = run(
      mask(4, 4, () => confidence),
      16,
      8,
    );
    expect(out.flat().every((v) => Math.abs(v - share) < 0.01)).toBe(true);
  });

  it('blends across the edge over several pixels, rising steadily from background to person', () => {
    // A mask of 8 cells: background on the left half, person on the right, over 64 pixels.
    const row = run(
      mask(8, 1, (x) => (x < 4 ? 0 : 255)),
      64,
      1,
    )[0];
    expect(row.slice(0, 20).every((v) => v === 0)).toBe(true);
    expect(row.slice(44).every((v) => v === 1)).toBe(true);
    const blended = row.filter((v) => v > 0 && v < 1);
    expect(blended.length).toBeGreaterThanOrEqual(3);
    row.slice(1).forEach((v, i) => expect(v).toBeGreaterThanOrEqual(row[i]));
  });

  it('samples the mask at the band’s own rows', () => {
    // Person only in the bottom half of the picture; the band is the bottom quarter.
    const bottom = run(
      mask(4, 4, (_, y) => (y >= 2 ? 255 : 0)),
      8,
      16,
      12,
      4,
    );
    expect(bottom.flat().every((v) => v === 1)).toBe(true);
    const top = run(
      mask(4, 4, (_, y) => (y >= 2 ? 255 : 0)),
      8,
      16,
      0,
      4,
    );
    expect(top.flat().every((v) => v === 0)).toBe(true);
  });

  it('handles a mask of one cell', () => {
    expect(
      run(
        mask(1, 1, () => 255),
        8,
        4,
      )
        .flat()
        .every((v) => v === 1),
    ).toBe(true);
  });
});

describe('edgeWeight', () => {
  it('is 0 up to the low threshold, 255 from the high one and rises in between', () => {
    const weights = Array.from({ length: 256 }, (_, c) => edgeWeight(c));
    expect(weights[0]).toBe(0);
    expect(weights[128]).toBe(0);
    expect(weights[208]).toBe(255);
    expect(weights[255]).toBe(255);
    expect(weights[168]).toBe(128);
    weights.slice(1).forEach((w, i) => expect(w).toBeGreaterThanOrEqual(weights[i]));
  });
});
