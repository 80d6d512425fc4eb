import { describe, expect, it } from 'vitest';
import {
  evenSize,
  FRAME_HEADER_BYTES,
  pictureBytes,
  planeLayout,
  RGB_ORDER,
  rgbToI420,
  writeFrameHeader,
} from './camera_frames';

describe('camera frame messages', () => {
  it('writes the header the server parses: magic, little-endian size, format code', () => {
    const bytes = new Uint8Array(FRAME_HEADER_BYTES);
    writeFrameHeader(bytes, 1280, 720, 'BGRX');
    expect(Array.from(bytes)).toEqual([0x4e, 0x56, 0x43, 0x31, 0x00, 0x05, 0xd0, 0x02, 6, 0, 0, 0]);
  });

  it.each([
    ['I420', [12, 12 + 8 * 4, 12 + 8 * 4 + 8], [8, 4, 4], 48],
    ['NV12', [12, 12 + 8 * 4], [8, 8], 48],
    ['RGBX', [12], [32], 128],
  ] as const)('packs %s planes back to back after the header', (format, offsets, strides, bytes) => {
    const layout = planeLayout(8, 4, format);
    expect(layout.map((plane) => plane.offset)).toEqual(offsets);
    expect(layout.map((plane) => plane.stride)).toEqual(strides);
    expect(pictureBytes(8, 4, format)).toBe(bytes);
  });

  it('sends odd-sized frames cut to an even size', () => {
    expect(evenSize(1279, 721)).toEqual({ width: 1278, height: 720 });
    expect(evenSize(640, 360)).toEqual({ width: 640, height: 360 });
  });
});

describe('RGB packed to I420 on the page', () => {
  // The reference colours in BT.601 limited range (the values the server's conversion gives too).
  it.each([
    [[255, 255, 255], 235, 128, 128],
    [[0, 0, 0], 16, 128, 128],
    [[255, 0, 0], 82, 90, 240],
    [[0, 255, 0], 144, 54, 34],
    [[0, 0, 255], 41, 240, 110],
  ])('packs %j in both channel orders', (rgb, y, u, v) => {
    for (const [format, pixel] of [
      ['RGBA', [rgb[0], rgb[1], rgb[2], 255]],
      ['BGRX', [rgb[2], rgb[1], rgb[0], 0]],
    ] as const) {
      const pixels = new Uint8Array(Array.from({ length: 4 * 2 }, () => pixel).flat());
      const out = new Uint8Array(FRAME_HEADER_BYTES + 12);
      rgbToI420(pixels, 4, 2, RGB_ORDER[format]!, out);
      expect(Array.from(out.subarray(FRAME_HEADER_BYTES)), format).toEqual([y, y, y, y, y, y, y, y, u, u, v, v]);
    }
  });

  it('averages each 2×2 block for its chroma', () => {
    // Left block white and black columns mixed; right block all red.
    const row = [255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0];
    const pixels = new Uint8Array([...row, ...row]);
    const out = new Uint8Array(FRAME_HEADER_BYTES + 12);
    rgbToI420(pixels, 4, 2, RGB_ORDER.RGBA!, out);
    const chroma = Array.from(out.subarray(FRAME_HEADER_BYTES + 8));
    expect(chroma).toEqual([128, 90, 128, 240]);
  });
});
