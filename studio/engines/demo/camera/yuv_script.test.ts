import { describe, expect, it } from 'vitest';
import samples from './yuv_canvas_samples.json';
import { YUV_MATRICES, convertI420, yuvMatrixFor, yuvToRgb } from './yuv_script';

// Reference values recorded from the desktop host's own canvas (bench/host/capture_yuv_samples.mjs):
// the canvas draws these frames with libyuv's integer arithmetic, so every channel must match
// exactly. A rounded coefficient, a missing luma bias or an uncapped blue term shows up here.
describe(`YUV samples against ${samples.browser}`, () => {
  it.each(Object.keys(YUV_MATRICES) as (keyof typeof YUV_MATRICES)[])('%s', (name) => {
    const recorded = samples.output[name];
    const mismatches = samples.input.filter(([y, u, v], i) => {
      const [r, g, b] = yuvToRgb(YUV_MATRICES[name], y, u, v);
      return r !== recorded[i][0] || g !== recorded[i][1] || b !== recorded[i][2];
    });
    expect(mismatches).toEqual([]);
  });
});

describe('colour space to coefficients', () => {
  it.each([
    [{ matrix: 'smpte170m', fullRange: false }, YUV_MATRICES.bt601],
    [{ matrix: 'bt470bg' }, YUV_MATRICES.bt601],
    [{ matrix: 'smpte170m', fullRange: true }, YUV_MATRICES.bt601Full],
    [{ matrix: 'bt709', fullRange: null }, YUV_MATRICES.bt709],
    [{ matrix: 'bt709', fullRange: true }, YUV_MATRICES.bt709Full],
    [{ matrix: 'bt2020-ncl', fullRange: false }, null],
    [{ matrix: 'rgb', fullRange: true }, null],
    [{ matrix: null, fullRange: false }, null],
    [null, null],
  ])('%j', (space, expected) => {
    expect(yuvMatrixFor(space)).toBe(expected);
  });
});

describe('whole-picture conversion', () => {
  it('shares each chroma sample between a 2×2 block, odd sizes included', () => {
    // 5×3 luma, 3×2 chroma: the last column and row have chroma of their own.
    const width = 5;
    const height = 3;
    const y = Uint8Array.from({ length: width * height }, (_, i) => 16 + i * 13);
    const u = Uint8Array.from([0, 60, 120, 180, 240, 255]);
    const v = Uint8Array.from([255, 200, 150, 100, 50, 0]);
    const out = new Int32Array(width * height);
    convertI420(YUV_MATRICES.bt709, { y, u, v, width, height }, out);
    const expected = Array.from({ length: width * height }, (_, i) => {
      const c = Math.floor(i / width / 2) * 3 + Math.floor((i % width) / 2);
      const [r, g, b] = yuvToRgb(YUV_MATRICES.bt709, y[i], u[c], v[c]);
      return r | (g << 8) | (b << 16) | -16777216;
    });
    expect(Array.from(out)).toEqual(expected);
  });
});
