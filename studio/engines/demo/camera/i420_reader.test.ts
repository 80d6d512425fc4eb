import { describe, expect, it } from 'vitest';
import { I420Reader, type FrameLike, type PlaneRect } from './i420_reader';
import { YUV_MATRICES, convertI420 } from './yuv_script';

const BT601 = { matrix: 'smpte170m', fullRange: false };

/**
 * A 4:2:0 frame of `width` × `height` whose copyTo honours the rect and the plane layout as the
 * browser does (and refuses a destination that is too small).
 */
function frame(width: number, height: number, colorSpace: FrameLike['colorSpace'] = BT601, format = 'I420') {
  const cw = width / 2;
  let seed = 7;
  const next = () => ((seed = (Math.imul(seed, 1103515245) + 12345) | 0) >>> 16) & 255;
  const y = Uint8Array.from({ length: width * height }, next);
  const u = Uint8Array.from({ length: cw * (height / 2) }, next);
  const v = Uint8Array.from({ length: cw * (height / 2) }, next);
  const copies: { rect: PlaneRect; layout: { offset: number; stride: number }[] }[] = [];
  const fake: FrameLike = {
    format,
    colorSpace,
    async copyTo(destination, { rect, layout }) {
      copies.push({ rect, layout });
      const planes = [
        { data: y, stride: width, x: rect.x, y: rect.y, w: rect.width, h: rect.height },
        { data: u, stride: cw, x: rect.x / 2, y: rect.y / 2, w: rect.width / 2, h: rect.height / 2 },
        { data: v, stride: cw, x: rect.x / 2, y: rect.y / 2, w: rect.width / 2, h: rect.height / 2 },
      ];
      planes.forEach((p, i) => {
        const { offset, stride } = layout[i];
        if (offset + stride * (p.h - 1) + p.w > destination.byteLength) throw new TypeError('destination too small');
        for (let row = 0; row < p.h; row += 1) {
          const from = (p.y + row) * p.stride + p.x;
          destination.set(p.data.subarray(from, from + p.w), offset + row * stride);
        }
      });
    },
  };
  /** The expected RGBA of the band at rows [top, top + rows). */
  const band = (top: number, rows: number) => {
    const out = new Int32Array(width * rows);
    const planes = {
      y: y.subarray(top * width, (top + rows) * width),
      u: u.subarray((top / 2) * cw, ((top + rows) / 2) * cw),
      v: v.subarray((top / 2) * cw, ((top + rows) / 2) * cw),
      width,
      height: rows,
    };
    convertI420(YUV_MATRICES.bt601, planes, out);
    return out;
  };
  return { fake, band, copies };
}

describe('reading a band of a 4:2:0 frame', () => {
  it.each([
    ['SIMD rows (width a multiple of 16)', 64, 'simd'],
    ['script (other widths)', 40, 'script'],
  ])('%s: the band’s rows, converted, at byte 0', async (_, width, kind) => {
    const height = 12;
    const { fake, band, copies } = frame(width, height);
    // One page to start with: the planes need more, so the reader grows the memory.
    const memory = new WebAssembly.Memory({ initial: 1 });
    const reader = new I420Reader(memory, width, 6);
    const rect = { x: 0, y: 6, width, height: 6 };
    const matrix = reader.matrixFor(fake, rect)!;
    expect(await reader.read(fake, rect, matrix)).toBe(kind);
    expect(Array.from(new Int32Array(memory.buffer, 0, width * 6))).toEqual(Array.from(band(6, 6)));
    expect(copies[0].layout).toEqual([
      { offset: width * 6 * 4, stride: width },
      { offset: width * 6 * 5, stride: width / 2 },
      { offset: width * 6 * 5 + (width / 2) * 3, stride: width / 2 },
    ]);
  });

  it.each([
    ['a format other than I420', { format: 'NV12' }, { x: 0, y: 0, width: 64, height: 6 }],
    [
      'a colour space not matched against the canvas',
      { colorSpace: { matrix: 'bt2020-ncl' } },
      { x: 0, y: 0, width: 64, height: 6 },
    ],
    ['no colour space', { colorSpace: null }, { x: 0, y: 0, width: 64, height: 6 }],
    ['a rect starting between chroma rows', {}, { x: 0, y: 3, width: 64, height: 6 }],
    ['a rect starting between chroma columns', {}, { x: 1, y: 0, width: 64, height: 6 }],
    ['a rect of another size than the band', {}, { x: 0, y: 0, width: 64, height: 4 }],
  ])('refuses %s', (_, change, rect) => {
    const { fake } = frame(64, 12);
    const reader = new I420Reader(new WebAssembly.Memory({ initial: 1 }), 64, 6);
    expect(reader.matrixFor({ ...fake, ...change }, rect)).toBeNull();
  });
});
