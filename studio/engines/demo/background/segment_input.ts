// Shared by both segmentation roads: the small picture the model sees, placed as the renderer
// places the camera so the mask lines up with the stage, and the mask bytes sent back.

import { coverPlacement } from '../stage/stage_drawing';
import { framePlanes, shrinkYuv } from './plane_shrink';

/**
 * Shrinks frames, cover-fitted, to the model's input size: YUV frames (cameras) from their planes,
 * any other frame drawn into a canvas and read back.
 */
export class FrameShrinker {
  private readonly ctx: OffscreenCanvasRenderingContext2D;

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    const ctx = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('No 2D context in the segmentation worker.');
    this.ctx = ctx;
  }

  async pixels(frame: VideoFrame): Promise<ImageData> {
    const { width, height } = this;
    const planes = await framePlanes(frame);
    if (planes)
      return new ImageData(
        shrinkYuv(planes, width, height, new Uint8ClampedArray(new ArrayBuffer(width * height * 4))),
        width,
      );
    const place = coverPlacement(frame.displayWidth, frame.displayHeight, width / 2, height / 2, width, height);
    this.ctx.drawImage(frame, place.x, place.y, place.w, place.h);
    return this.ctx.getImageData(0, 0, width, height);
  }
}

/** RGBA bytes as the model's input tensor: RGB scaled to [0, 1], alpha dropped. */
export function unitRgb(rgba: Uint8ClampedArray, out: Float32Array): Float32Array {
  const pixels = rgba.length >> 2;
  if (out.length !== pixels * 3) throw new Error(`Input tensor of ${out.length} values for ${pixels} pixels.`);
  for (let p = 0, i = 0, o = 0; p < pixels; p += 1, i += 4, o += 3) {
    out[o] = rgba[i] / 255;
    out[o + 1] = rgba[i + 1] / 255;
    out[o + 2] = rgba[i + 2] / 255;
  }
  return out;
}

/** Person confidence in [0, 1] as mask bytes (values outside are clamped). */
export function confidenceBytes(confidence: ArrayLike<number>): Uint8Array<ArrayBuffer> {
  const data = new Uint8Array(confidence.length);
  // Uint8Array stores wrap around, so clamp first; NaN becomes 0 as "not a person".
  for (let i = 0; i < data.length; i += 1) data[i] = Math.round(Math.min(1, Math.max(0, confidence[i] || 0)) * 255);
  return data;
}
