// Paints a full-canvas radial gradient into a pixel buffer the renderer hands to putImageData:
// with the WebAssembly SIMD kernel where the engine runs it, else in plain script. Same bytes as
// the canvas's own gradient either way (gradient_script.ts).

import { conicalGeometry, ditherAt, paintGradientScript, parseRamp, type Circles, type Ramp } from './gradient_script';
import { GRADIENT_PARAMS_BYTES, emitGradientModule, writeGradientParams } from './gradient_simd';
import { loadKernel, simdSupported, type KernelRun } from '../wasm/kernel_loader';

export type PainterKind = 'simd' | 'script';

function ditherTable(): Float32Array {
  const table = new Float32Array(64);
  for (let y = 0; y < 8; y += 1) for (let x = 0; x < 8; x += 1) table[y * 8 + x] = ditherAt(x, y);
  return table;
}

export class GradientPainter {
  /** RGBA bytes of the last painted frame, width × height × 4; the same buffer every time. */
  readonly pixels: Uint8ClampedArray<ArrayBuffer>;
  readonly kind: PainterKind;
  private readonly memory: ArrayBuffer;
  /** run(dst, rows, params) of the SIMD kernel, when it runs here. */
  private readonly run: KernelRun | null;
  private readonly params: number;
  private readonly dither = ditherTable();

  /** Null when the stops are not ones the kernels reproduce (see parseRamp). */
  static create(
    width: number,
    height: number,
    stops: readonly (readonly [number, string])[],
    { simd = true }: { simd?: boolean } = {},
  ): GradientPainter | null {
    const ramp = parseRamp(stops);
    return ramp ? new GradientPainter(width, height, ramp, simd) : null;
  }

  private constructor(
    private readonly width: number,
    private readonly height: number,
    private readonly ramp: Ramp,
    simd: boolean,
  ) {
    const bytes = width * height * 4;
    this.params = bytes;
    const wasm =
      simd && simdSupported()
        ? new WebAssembly.Memory({ initial: Math.ceil((bytes + GRADIENT_PARAMS_BYTES) / 65536) })
        : null;
    this.run = wasm ? loadKernel('gradient', emitGradientModule(ramp, width), wasm) : null;
    this.memory = this.run && wasm ? wasm.buffer : new ArrayBuffer(bytes);
    this.kind = this.run ? 'simd' : 'script';
    this.pixels = new Uint8ClampedArray(this.memory, 0, bytes);
  }

  /** Paints the gradient between `circles`; false (nothing painted) unless the first lies inside the second. */
  paint(circles: Circles): boolean {
    const geometry = conicalGeometry(circles);
    if (!geometry) return false;
    if (this.run) {
      writeGradientParams(this.memory, this.params, geometry, this.dither);
      this.run(0, this.height, this.params);
    } else {
      paintGradientScript(
        geometry,
        this.ramp,
        new Uint32Array(this.memory, 0, this.width * this.height),
        this.width,
        this.height,
      );
    }
    return true;
  }
}
