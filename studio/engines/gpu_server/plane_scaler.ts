// Scales a 4:2:0 camera frame down by a whole factor straight from its planes, for the
// encoding worker. Drawing a 1280×720 I420 frame into a 320×180 canvas converts all its 921,600
// pixels to RGB first (~16 ms a frame in Chromium 102, more at 1080p); averaging the planes by boxes and
// converting only the small picture with the demo's YUV kernel does the same job in a few ms.
// Boxes are the exact mean of the source pixels they cover (rounded), which is what a smoothed
// downscale approximates.

import { convertI420, yuvMatrixFor, type YuvMatrix } from '../demo/camera/yuv_script';
import { emitI420RowModule } from '../demo/camera/yuv_simd';
import { loadKernel, type KernelRun } from '../demo/wasm/kernel_loader';

export interface PlaneRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What the scaler uses of a VideoFrame. */
export interface PlaneFrame {
  format: string | null;
  colorSpace?: { matrix?: string | null; fullRange?: boolean | null } | null;
  visibleRect?: PlaneRect | null;
  copyTo(
    destination: Uint8Array,
    options: { rect: PlaneRect; layout: { offset: number; stride: number }[] },
  ): Promise<unknown>;
}

const LARGEST_BOX = 8;

/** The box side (1 to 8) that takes `source` to `width`×`height`, or null when none does. */
export function boxFactor(source: PlaneRect, width: number, height: number): number | null {
  if (width <= 0 || height <= 0 || width % 2 !== 0 || height % 2 !== 0) return null;
  if ([source.x, source.y, source.width, source.height].some((n) => n % 2 !== 0)) return null;
  const factor = source.width / width;
  if (!Number.isInteger(factor) || factor < 1 || factor > LARGEST_BOX) return null;
  return source.height === height * factor ? factor : null;
}

/**
 * Averages `factor`×`factor` boxes of a `width`×`height` plane (row stride `stride`, starting at
 * `from`) into `out` (width / factor wide, tightly packed, starting at `at`).
 */
export function averagePlane(
  plane: Uint8Array,
  from: number,
  stride: number,
  width: number,
  height: number,
  factor: number,
  out: Uint8Array,
  at: number,
): void {
  const outWidth = width / factor;
  const outHeight = height / factor;
  const area = factor * factor;
  const half = area >> 1;
  const sums = new Uint32Array(outWidth);
  for (let row = 0; row < outHeight; row += 1) {
    sums.fill(0);
    for (let dy = 0; dy < factor; dy += 1) {
      let p = from + (row * factor + dy) * stride;
      for (let x = 0; x < outWidth; x += 1) {
        let sum = 0;
        for (let dx = 0; dx < factor; dx += 1) sum += plane[p + dx];
        sums[x] += sum;
        p += factor;
      }
    }
    const line = at + row * outWidth;
    for (let x = 0; x < outWidth; x += 1) out[line + x] = ((sums[x] + half) / area) | 0;
  }
}

/** Reads frames of one source size into RGBA pictures `factor` times smaller. */
export class PlaneScaler {
  private source = new Uint8Array(0);
  private readonly memory = new WebAssembly.Memory({ initial: 1 });
  private readonly runners = new Map<YuvMatrix, KernelRun | null>();
  private runnersFor = -1;

  /**
   * The scaled picture's RGBA bytes (a view valid until the next call), or null when the frame
   * cannot be read as planes here (not I420, an unknown colour space, no whole box factor).
   */
  async scale(
    frame: PlaneFrame,
    crop: PlaneRect | null,
    width: number,
    height: number,
  ): Promise<Uint8ClampedArray<ArrayBuffer> | null> {
    const rect = crop ?? frame.visibleRect;
    if (frame.format !== 'I420' || !rect) return null;
    const factor = boxFactor(rect, width, height);
    const matrix = yuvMatrixFor(frame.colorSpace);
    if (factor === null || !matrix) return null;
    const chroma = { width: rect.width / 2, height: rect.height / 2 };
    const lumaBytes = rect.width * rect.height;
    const chromaBytes = chroma.width * chroma.height;
    if (this.source.length < lumaBytes + 2 * chromaBytes) this.source = new Uint8Array(lumaBytes + 2 * chromaBytes);
    await frame.copyTo(this.source, {
      rect,
      layout: [
        { offset: 0, stride: rect.width },
        { offset: lumaBytes, stride: chroma.width },
        { offset: lumaBytes + chromaBytes, stride: chroma.width },
      ],
    });
    const pixels = width * height;
    const lumaAt = pixels * 4;
    const uAt = lumaAt + pixels;
    const vAt = uAt + pixels / 4;
    this.reserve(vAt + pixels / 4 + 16);
    const memory = new Uint8Array(this.memory.buffer);
    averagePlane(this.source, 0, rect.width, rect.width, rect.height, factor, memory, lumaAt);
    averagePlane(this.source, lumaBytes, chroma.width, chroma.width, chroma.height, factor, memory, uAt);
    averagePlane(this.source, lumaBytes + chromaBytes, chroma.width, chroma.width, chroma.height, factor, memory, vAt);
    const run = this.runner(matrix, width, vAt - uAt);
    if (run) {
      for (let row = 0; row < height; row += 1)
        run(lumaAt + row * width, row * width * 4, uAt + (row >> 1) * (width / 2));
    } else {
      const planes = {
        y: memory.subarray(lumaAt, uAt),
        u: memory.subarray(uAt, vAt),
        v: memory.subarray(vAt, vAt + pixels / 4),
        width,
        height,
      };
      convertI420(matrix, planes, new Int32Array(this.memory.buffer, 0, pixels));
    }
    return new Uint8ClampedArray(this.memory.buffer, 0, pixels * 4);
  }

  private reserve(bytes: number): void {
    const missing = bytes - this.memory.buffer.byteLength;
    if (missing > 0) this.memory.grow(Math.ceil(missing / 65536));
  }

  private runner(matrix: YuvMatrix, width: number, vDelta: number): KernelRun | null {
    // The kernel carries its width and plane distance as constants: one per picture size.
    if (this.runnersFor !== width * 65536 + vDelta) {
      this.runners.clear();
      this.runnersFor = width * 65536 + vDelta;
    }
    if (!this.runners.has(matrix)) {
      this.runners.set(matrix, loadKernel('YUV', emitI420RowModule(matrix, width, vDelta), this.memory));
    }
    return this.runners.get(matrix)!;
  }
}
