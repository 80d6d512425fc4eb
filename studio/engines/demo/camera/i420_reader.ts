// Reads a band of a 4:2:0 camera frame as RGBA without a canvas: the band's three planes are
// copied (VideoFrame.copyTo in the frame's own format, which every engine with VideoFrame can do)
// into the kernel's memory behind the RGBA area, then converted with the canvas's own arithmetic.
// For engines such as Chromium 102, whose copyTo cannot convert to RGBX and whose canvas read-back
// is slow.

import { convertI420, yuvMatrixFor, type YuvMatrix } from './yuv_script';
import { emitI420RowModule } from './yuv_simd';
import { loadKernel } from '../wasm/kernel_loader';

export interface PlaneRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FrameLike {
  format: string | null;
  colorSpace?: { matrix?: string | null; fullRange?: boolean | null } | null;
  copyTo(
    destination: Uint8Array,
    options: { rect: PlaneRect; layout: { offset: number; stride: number }[] },
  ): Promise<unknown>;
}

type RowRunner = (luma: number, out: number, chroma: number) => void;

export class I420Reader {
  private readonly lumaAt: number;
  private readonly uAt: number;
  private readonly vAt: number;
  private readonly end: number;
  private runners = new Map<YuvMatrix, RowRunner | null>();

  /** `memory` holds the band's RGBA pixels from byte 0; the planes go after them. */
  constructor(
    private readonly memory: WebAssembly.Memory,
    private readonly width: number,
    private readonly height: number,
  ) {
    this.lumaAt = width * height * 4;
    this.uAt = this.lumaAt + width * height;
    this.vAt = this.uAt + (width / 2) * (height / 2);
    this.end = this.vAt + (width / 2) * (height / 2);
  }

  /**
   * The conversion for `frame` read at `rect`, or null when it cannot be read as planes here: not
   * 4:2:0, a colour space not matched against the canvas, or rows and columns not on chroma pairs.
   */
  matrixFor(frame: FrameLike, rect: PlaneRect): YuvMatrix | null {
    if (frame.format !== 'I420') return null;
    if ([rect.x, rect.y, rect.width, rect.height].some((n) => n % 2 !== 0)) return null;
    if (rect.width !== this.width || rect.height !== this.height) return null;
    return yuvMatrixFor(frame.colorSpace);
  }

  /** Copies `rect` of `frame` and leaves its RGBA pixels at byte 0 of the memory. */
  async read(frame: FrameLike, rect: PlaneRect, matrix: YuvMatrix): Promise<'simd' | 'script'> {
    this.reserve();
    const chromaStride = this.width / 2;
    await frame.copyTo(new Uint8Array(this.memory.buffer), {
      rect,
      layout: [
        { offset: this.lumaAt, stride: this.width },
        { offset: this.uAt, stride: chromaStride },
        { offset: this.vAt, stride: chromaStride },
      ],
    });
    const run = this.runner(matrix);
    if (!run) {
      this.convertInScript(matrix);
      return 'script';
    }
    for (let row = 0; row < this.height; row += 1) {
      run(this.lumaAt + row * this.width, row * this.width * 4, this.uAt + (row >> 1) * chromaStride);
    }
    return 'simd';
  }

  private reserve(): void {
    const missing = this.end + 16 - this.memory.buffer.byteLength;
    if (missing > 0) this.memory.grow(Math.ceil(missing / 65536));
  }

  private runner(matrix: YuvMatrix): RowRunner | null {
    if (this.runners.has(matrix)) return this.runners.get(matrix)!;
    const run = loadKernel('YUV', emitI420RowModule(matrix, this.width, this.vAt - this.uAt), this.memory);
    this.runners.set(matrix, run);
    return run;
  }

  private convertInScript(matrix: YuvMatrix): void {
    const buffer = this.memory.buffer;
    const { width, height } = this;
    const planes = {
      y: new Uint8Array(buffer, this.lumaAt, width * height),
      u: new Uint8Array(buffer, this.uAt, this.vAt - this.uAt),
      v: new Uint8Array(buffer, this.vAt, this.end - this.vAt),
      width,
      height,
    };
    convertI420(matrix, planes, new Int32Array(buffer, 0, width * height));
  }
}
