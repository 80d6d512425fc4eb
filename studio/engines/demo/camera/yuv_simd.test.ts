import { describe, expect, it } from 'vitest';
import { emitI420RowModule } from './yuv_simd';
import { loadKernel } from '../wasm/kernel_loader';
import { kernelText } from '../wasm/wasm_text';
import { YUV_MATRICES, convertI420 } from './yuv_script';

/**
 * A picture in which every (U, V) pair occurs once, under pseudo-random luma with the first row
 * at the luma extremes, laid out as the camera reader lays out a band: RGBA from byte 0, then
 * the Y, U and V planes.
 */
function fixture(width: number, height: number) {
  const lumaAt = width * height * 4;
  const uAt = lumaAt + width * height;
  const vAt = uAt + (width / 2) * (height / 2);
  const memory = new WebAssembly.Memory({ initial: Math.ceil((vAt + (width / 2) * (height / 2) + 16) / 65536) });
  const bytes = new Uint8Array(memory.buffer);
  let seed = 99;
  for (let i = 0; i < width * height; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) | 0;
    bytes[lumaAt + i] = i < width ? (i % 2 ? 255 : 0) : (seed >>> 16) & 255;
  }
  for (let i = 0; i < (width / 2) * (height / 2); i += 1) {
    bytes[uAt + i] = i & 255;
    bytes[vAt + i] = (i >> 8) & 255;
  }
  const planes = {
    y: bytes.slice(lumaAt, uAt),
    u: bytes.slice(uAt, vAt),
    v: bytes.slice(vAt, vAt + (width / 2) * (height / 2)),
    width,
    height,
  };
  return { memory, lumaAt, uAt, vAt, planes };
}

describe('SIMD row conversion', () => {
  it.each(Object.keys(YUV_MATRICES) as (keyof typeof YUV_MATRICES)[])(
    '%s gives the script conversion’s bytes for every chroma pair',
    (name) => {
      const width = 2048;
      const height = 128;
      const { memory, lumaAt, uAt, vAt, planes } = fixture(width, height);
      const bytes = emitI420RowModule(YUV_MATRICES[name], width, vAt - uAt)!;
      const run = loadKernel('YUV', bytes, memory)!;
      for (let row = 0; row < height; row += 1)
        run(lumaAt + row * width, row * width * 4, uAt + (row >> 1) * (width / 2));
      const expected = new Int32Array(width * height);
      convertI420(YUV_MATRICES[name], planes, expected);
      const ours = new Int32Array(memory.buffer, 0, width * height);
      let first = -1;
      for (let i = 0; i < expected.length && first < 0; i += 1) if (ours[i] !== expected[i]) first = i;
      expect(first, kernelText(bytes)).toBe(-1);
      // The planes are untouched: the output stays in its own area.
      expect(Buffer.compare(new Uint8Array(memory.buffer, lumaAt, width * height), planes.y)).toBe(0);
    },
  );

  it.each([0, 8, 24, 1270])('refuses a row of %i pixels (not whole steps)', (width) => {
    expect(emitI420RowModule(YUV_MATRICES.bt601, width, 64)).toBeNull();
  });
});
