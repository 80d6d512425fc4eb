import { describe, expect, it } from 'vitest';
import { confidenceBytes, unitRgb } from './segment_input';

describe('segmentation tensors', () => {
  it('drops alpha and scales each channel to [0, 1], pixel by pixel', () => {
    const rgba = new Uint8ClampedArray([255, 0, 51, 9, 0, 102, 255, 255]);
    expect([...unitRgb(rgba, new Float32Array(6))]).toEqual([1, 0, 0.2, 0, 0.4, 1].map(Math.fround));
  });

  it('refuses an input tensor of the wrong size', () => {
    expect(() => unitRgb(new Uint8ClampedArray(8), new Float32Array(8))).toThrow(/8 values for 2 pixels/);
  });

  it.each([
    [0, 0],
    [0.5, 128],
    [1, 255],
    [-0.2, 0],
    [1.7, 255],
    [Number.NaN, 0],
  ])('turns confidence %f into the mask byte %i', (confidence, byte) => {
    expect([...confidenceBytes([confidence])]).toEqual([byte]);
  });
});
