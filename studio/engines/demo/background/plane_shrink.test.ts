import { describe, expect, it } from 'vitest';
import { shrinkYuv, type YuvPlanes } from './plane_shrink';

/** An I420 or NV12 frame of `w` × `h` whose samples come from the given functions. */
function planes(
  w: number,
  h: number,
  luma: (x: number, y: number) => number,
  chroma: [number, number],
  options: { nv12?: boolean; bt709?: boolean; fullRange?: boolean } = {},
): YuvPlanes {
  const cw = (w + 1) >> 1;
  const ch = (h + 1) >> 1;
  const y = new Uint8Array(w * h).map((_, i) => luma(i % w, Math.floor(i / w)));
  const bt709 = options.bt709 ?? false;
  const fullRange = options.fullRange ?? false;
  if (options.nv12) {
    const uv = new Uint8Array(cw * ch * 2).map((_, i) => chroma[i % 2]);
    return {
      width: w,
      height: h,
      y: { data: y, offset: 0, stride: w },
      u: { data: uv, offset: 0, stride: cw * 2, step: 2 },
      v: { data: uv, offset: 1, stride: cw * 2, step: 2 },
      bt709,
      fullRange,
    };
  }
  // One buffer, planes after a gap, as copyTo lays them out.
  const data = new Uint8Array(w * h + 8 + cw * ch * 2);
  data.set(y);
  data.fill(chroma[0], w * h + 8, w * h + 8 + cw * ch);
  data.fill(chroma[1], w * h + 8 + cw * ch);
  return {
    width: w,
    height: h,
    y: { data, offset: 0, stride: w },
    u: { data, offset: w * h + 8, stride: cw, step: 1 },
    v: { data, offset: w * h + 8 + cw * ch, stride: cw, step: 1 },
    bt709,
    fullRange,
  };
}

const shrink = (p: YuvPlanes, w = 4, h = 2) => shrinkYuv(p, w, h, new Uint8ClampedArray(w * h * 4));
const rgbAt = (rgba: Uint8ClampedArray, i: number) => [...rgba.slice(i * 4, i * 4 + 3)];
const near = (a: number[], b: number[]) => a.forEach((v, i) => expect(Math.abs(v - b[i])).toBeLessThanOrEqual(2));

describe('shrinkYuv', () => {
  it.each([
    ['black, studio range', 16, [128, 128], {}, [0, 0, 0]],
    ['white, studio range', 235, [128, 128], {}, [255, 255, 255]],
    ['red, BT.601 studio range', 81, [90, 240], {}, [255, 0, 0]],
    ['red, BT.601 studio range, NV12', 81, [90, 240], { nv12: true }, [255, 0, 0]],
    ['green, BT.709 studio range', 173, [42, 26], { bt709: true }, [0, 255, 0]],
    ['grey, full range', 128, [128, 128], { fullRange: true }, [128, 128, 128]],
    ['blue, BT.601 full range', 29, [255, 107], { fullRange: true }, [0, 0, 255]],
  ] as const)('converts %s', (_, luma, chroma, options, rgb) => {
    const out = shrink(planes(16, 8, () => luma, [...chroma], options));
    for (let i = 0; i < 8; i += 1) near(rgbAt(out, i), [...rgb]);
    expect(out[3]).toBe(255);
  });

  it.each([
    ['every pixel of a 2×2 cell', 8, 4, (x: number, y: number) => ((x + y) % 2 ? 235 : 16), 128],
    // 20×10 into 4×2: 5×5 cells, of which the middle 3×3 (columns and rows 1–3 of each) count.
    ['the middle 3×3 of a 5×5 cell', 20, 10, (x: number, y: number) => (x % 5 === 0 || y % 5 === 4 ? 235 : 16), 0],
  ])('averages %s instead of picking one', (_, w, h, luma, grey) => {
    const out = shrink(planes(w, h, luma, [128, 128]));
    for (let i = 0; i < 8; i += 1) near(rgbAt(out, i), [grey, grey, grey]);
  });

  it('keeps the middle of a taller frame, as the camera is placed on the stage', () => {
    // 16×12 into 4×2 (both cover-fitted): rows 2–9 are shown, rows 0–1 and 10–11 cut off.
    const out = shrink(planes(16, 12, (_, y) => (y < 2 || y >= 10 ? 235 : y < 6 ? 16 : 126), [128, 128]));
    near(rgbAt(out, 0), [0, 0, 0]);
    near(rgbAt(out, 4), [128, 128, 128]);
  });

  it('keeps left and right apart', () => {
    const out = shrink(planes(16, 8, (x) => (x < 8 ? 16 : 235), [128, 128]));
    expect(rgbAt(out, 0)).toEqual([0, 0, 0]);
    expect(rgbAt(out, 3)).toEqual([255, 255, 255]);
  });

  it('refuses an output buffer of the wrong size', () => {
    expect(() =>
      shrinkYuv(
        planes(4, 2, () => 0, [128, 128]),
        4,
        2,
        new Uint8ClampedArray(4),
      ),
    ).toThrow(/4 bytes/);
  });
});
