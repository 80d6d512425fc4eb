// A look (filter stages, no tint) over a small RGBA picture that keeps its alpha: the look kernel
// in WebAssembly SIMD where the engine runs it, else the script kernel. For pictures the canvas
// samples and we filter, such as the centre portrait (portrait_filter.ts).

import { compileLook, runLook } from './look_script';
import type { FilterStage } from './filter_functions';
import { emitLookModule } from './look_simd';
import { loadKernel, simdSupported } from '../wasm/kernel_loader';

/** Filters the input buffer into the output buffer. */
type Run = () => void;

export class PixelLook {
  /** The filtered pixels of the last `apply`, RGBA; the same buffer every time. */
  readonly output: Uint8ClampedArray<ArrayBuffer>;
  readonly kind: 'simd' | 'script';
  private readonly input: Uint8ClampedArray<ArrayBuffer>;
  private readonly run: Run;

  /** For pictures of `pixels` pixels. */
  constructor(stages: readonly FilterStage[], pixels: number, { simd = true }: { simd?: boolean } = {}) {
    // The SIMD kernel works four pixels at a time: room for the count rounded up.
    const bytes = Math.ceil(pixels / 4) * 16;
    const simdRun = simd ? simdKernel(stages, bytes) : null;
    if (simdRun) {
      this.input = new Uint8ClampedArray(simdRun.memory.buffer, 0, pixels * 4);
      this.output = new Uint8ClampedArray(simdRun.memory.buffer, bytes, pixels * 4);
      this.run = simdRun.run;
      this.kind = 'simd';
    } else {
      this.input = new Uint8ClampedArray(pixels * 4);
      this.output = new Uint8ClampedArray(pixels * 4);
      const kernel = compileLook(stages);
      const src = new Int32Array(this.input.buffer);
      const dst = new Int32Array(this.output.buffer);
      this.run = () => runLook(kernel, src, dst, 'rgbx');
      this.kind = 'script';
    }
  }

  /** Filters `rgba` (as many pixels as the constructor was given) into `output`, alpha unchanged. */
  apply(rgba: Uint8ClampedArray): Uint8ClampedArray<ArrayBuffer> {
    this.input.set(rgba);
    this.run();
    const { input, output } = this;
    // The kernels write opaque pixels; the picture's own alpha (none outside it) goes back.
    for (let i = 3; i < output.length; i += 4) output[i] = input[i];
    return output;
  }
}

function simdKernel(stages: readonly FilterStage[], bytes: number): { memory: WebAssembly.Memory; run: Run } | null {
  const module = emitLookModule(stages, null, 'rgbx');
  if (!module || !simdSupported()) return null;
  const memory = new WebAssembly.Memory({ initial: Math.ceil((bytes * 2) / 65536) });
  const run = loadKernel('look', module, memory);
  return run ? { memory, run: () => run(0, bytes, bytes / 4) } : null;
}
