// One camera worker's job: take its band of rows out of a camera frame, run the look over them
// and return the band's pixels. Pixels come from VideoFrame.copyTo straight into the kernel's
// memory when the frame can be copied as RGBX (or already is RGBX/BGRX) at the canvas size, or
// as its own 4:2:0 planes converted here with the canvas's arithmetic where the engine cannot
// copy to RGBX (i420_reader.ts); otherwise the frame is drawn cover-fitted onto a band canvas and
// read back, exactly as the canvas itself would place it.

import type { BandConfig, BandTimings, FrameMessage, LookMessage } from './camera_messages';
import { compileLook, runLook, type PixelOrder } from '../look/look_script';
import { emitLookModule } from '../look/look_simd';
import { loadKernel } from '../wasm/kernel_loader';
import { I420Reader } from './i420_reader';
import { coverPlacement } from '../stage/stage_drawing';
import { blendBand, maskWeights, type PersonMask } from '../background/composite';

type Runner = { kind: BandTimings['kernelKind']; run: (pixels: number) => void };

export interface ProcessedBand {
  /** RGBA pixels, a copy the caller may transfer. */
  pixels: ArrayBuffer;
  timings: BandTimings;
  /** Generation of the look the band was filtered with. */
  generation: number;
}

const NATIVE_ORDER: Record<string, PixelOrder> = { RGBX: 'rgbx', RGBA: 'rgbx', BGRX: 'bgrx', BGRA: 'bgrx' };

export class BandProcessor {
  private readonly memory: WebAssembly.Memory;
  private readonly canvas: OffscreenCanvas;
  private readonly ctx: OffscreenCanvasRenderingContext2D;
  private look: LookMessage | null = null;
  private runners = new Map<PixelOrder, Runner>();
  private rgbxCopy: boolean | null = null;
  private readonly spare: ArrayBuffer[] = [];
  private readonly planes: I420Reader;
  /** The band of the background picture, RGBA, and the same in BGRA once a frame needs it. */
  private background: Uint8Array | null = null;
  private backgroundBgra: Uint8Array | null = null;
  /** The person's share of each pixel of the band, from the newest mask. */
  private weights: Uint8Array | null = null;

  constructor(
    private readonly config: BandConfig,
    private readonly now: () => number = () => performance.now(),
  ) {
    const bytes = config.width * config.bandHeight * 4 + 16;
    this.memory = new WebAssembly.Memory({ initial: Math.ceil(bytes / 65536) });
    this.canvas = new OffscreenCanvas(config.width, config.bandHeight);
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('No 2D context in the camera worker.');
    this.ctx = ctx;
    this.planes = new I420Reader(this.memory, config.width, config.bandHeight);
  }

  /** Takes back a pixel buffer the renderer is done with (fresh buffers cost page faults). */
  recycle(pixels: ArrayBuffer): void {
    if (pixels.byteLength === this.config.width * this.config.bandHeight * 4 && this.spare.length < 4)
      this.spare.push(pixels);
  }

  /** The background for the next frames; null shows the real room. */
  setBackground(pixels: ArrayBuffer | null): void {
    this.background = pixels ? new Uint8Array(pixels) : null;
    this.backgroundBgra = null;
    if (!pixels) this.weights = null;
  }

  /** Upscaled once per mask (15 a second), not once per frame. */
  setMask(mask: PersonMask): void {
    const { width, height, bandY, bandHeight } = this.config;
    this.weights = maskWeights(mask, width, height, bandY, bandHeight);
  }

  private backgroundFor(order: PixelOrder): Uint8Array {
    const rgba = this.background!;
    if (order !== 'bgrx') return rgba;
    if (!this.backgroundBgra) {
      const bgra = rgba.slice();
      for (let i = 0; i < bgra.length; i += 4) {
        bgra[i] = rgba[i + 2];
        bgra[i + 2] = rgba[i];
      }
      this.backgroundBgra = bgra;
    }
    return this.backgroundBgra;
  }

  setLook(look: LookMessage): void {
    this.look = look;
    this.runners.clear();
  }

  get bandY(): number {
    return this.config.bandY;
  }

  get bandHeight(): number {
    return this.config.bandHeight;
  }

  private runner(order: PixelOrder): Runner {
    let runner = this.runners.get(order);
    if (runner) return runner;
    runner = this.simdRunner(order) ?? this.scriptRunner(order);
    this.runners.set(order, runner);
    return runner;
  }

  private simdRunner(order: PixelOrder): Runner | null {
    const run = loadKernel('look', emitLookModule(this.look!.stages, this.look!.tint, order), this.memory);
    return run ? { kind: 'simd', run: (pixels) => run(0, 0, pixels) } : null;
  }

  private scriptRunner(order: PixelOrder): Runner {
    const kernel = compileLook(this.look!.stages, this.look!.tint);
    return {
      kind: 'script',
      run: (pixels) => {
        const view = new Int32Array(this.memory.buffer, 0, pixels);
        runLook(kernel, view, view, order);
      },
    };
  }

  /** Whether the frame's pixels can be copied as they are: its visible picture is the canvas's size. */
  private copyable(frame: VideoFrame): boolean {
    const { width, height, forceDrawnCopy } = this.config;
    if (forceDrawnCopy || frame.displayWidth !== width || frame.displayHeight !== height) return false;
    // The visible picture must be the displayed one, unscaled (coded rows may be padded).
    const visible = frame.visibleRect;
    return !!visible && visible.width === width && visible.height === height;
  }

  /** The byte order of a direct copy of this frame at canvas size, or null to read it otherwise. */
  private directOrder(frame: VideoFrame, rect: DOMRectInit): PixelOrder | null {
    if (!this.copyable(frame)) return null;
    const native = frame.format ? NATIVE_ORDER[frame.format] : undefined;
    if (native) return native;
    if (this.rgbxCopy === null) {
      // Older engines ignore the format option and report the native (YUV) size instead.
      try {
        this.rgbxCopy = frame.allocationSize({ rect, format: 'RGBX' }) === rect.width! * rect.height! * 4;
      } catch {
        this.rgbxCopy = false;
      }
    }
    return this.rgbxCopy ? 'rgbx' : null;
  }

  private async copyPixels(frame: VideoFrame): Promise<BandTimings['path']> {
    const { width, height, bandY, bandHeight } = this.config;
    const visible = frame.visibleRect;
    const rect = { x: visible?.x ?? 0, y: (visible?.y ?? 0) + bandY, width, height: bandHeight };
    const order = this.directOrder(frame, rect);
    if (order) {
      const options = { rect, layout: [{ offset: 0, stride: width * 4 }] } as VideoFrameCopyToOptions;
      if (!frame.format || !NATIVE_ORDER[frame.format]) (options as { format?: string }).format = 'RGBX';
      await frame.copyTo(new Uint8Array(this.memory.buffer, 0, width * bandHeight * 4), options);
      return order;
    }
    // No RGBX copy (Chromium 102): the frame's own planes, converted as the canvas converts them.
    const matrix = this.copyable(frame) ? this.planes.matrixFor(frame, rect) : null;
    if (matrix) {
      await this.planes.read(frame, rect, matrix);
      return 'i420';
    }
    const target = new Uint8Array(this.memory.buffer, 0, width * bandHeight * 4);
    const place = coverPlacement(frame.displayWidth, frame.displayHeight, width / 2, height / 2, width, height);
    this.ctx.drawImage(frame, place.x, place.y - bandY, place.w, place.h);
    target.set(this.ctx.getImageData(0, 0, width, bandHeight).data);
    return 'drawn';
  }

  /** Runs the current look over this worker's band of `message.frame` (closing the frame). */
  async process(message: FrameMessage): Promise<ProcessedBand> {
    const start = this.now();
    const { width, bandHeight } = this.config;
    let path: BandTimings['path'];
    try {
      path = await this.copyPixels(message.frame);
    } finally {
      message.frame.close();
    }
    const copied = this.now();
    if (!this.look) throw new Error('No look set in the camera worker.');
    const generation = this.look.generation;
    const order = path === 'bgrx' ? 'bgrx' : 'rgbx';
    // The person goes over the background before the look, so the look colours both alike.
    if (this.background && this.weights) {
      blendBand(new Uint8Array(this.memory.buffer, 0, width * bandHeight * 4), this.backgroundFor(order), this.weights);
    }
    const runner = this.runner(order);
    runner.run(width * bandHeight);
    const filtered = this.now();
    // A copy leaves the kernel's memory in the worker; putting the pixels on a canvas here and
    // posting a bitmap costs more than the renderer's own putImageData.
    const size = width * bandHeight * 4;
    const pixels = this.spare.pop() ?? new ArrayBuffer(size);
    new Uint8Array(pixels).set(new Uint8Array(this.memory.buffer, 0, size));
    const timings: BandTimings = {
      copy: copied - start,
      kernel: filtered - copied,
      total: this.now() - start,
      path,
      kernelKind: runner.kind,
    };
    return { pixels, timings, generation };
  }
}
