import { describe, expect, it } from 'vitest';
import { evenSize, FRAME_HEADER_BYTES, pictureBytes, planeLayout, writeFrameHeader } from './camera_frames';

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
