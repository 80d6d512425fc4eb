// Emitted WebAssembly against C compiled to WebAssembly, for the two kernels that take only a
// matrix, a width and colour stops: the YUV row conversion and the stage gradient, over a whole
// 1280×720 frame. Both kernels must give the very same bytes before they are timed. Bundled by
// run_kernels.mjs and run in Node, in headless Chromium and in the desktop host's Chromium 102.

import { emitI420RowModule } from '../../../studio/engines/demo/camera/yuv_simd';
import { YUV_MATRICES } from '../../../studio/engines/demo/camera/yuv_script';
import { emitGradientModule, writeGradientParams } from '../../../studio/engines/demo/stage/gradient_simd';
import { conicalGeometry, ditherAt, parseRamp } from '../../../studio/engines/demo/stage/gradient_script';
import { stageGradient } from '../../../studio/engines/demo/stage/stage_drawing';
import { loadKernel } from '../../../studio/engines/demo/wasm/kernel_loader';

const W = 1280;
const H = 720;
const FRAMES = 120;
const ROUNDS = 15;

/** Median milliseconds of one frame per kernel and candidate. */
export interface KernelTimes {
  yuv: { emitted: number; c: number };
  gradient: { emitted: number; c: number };
  stops: number;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median milliseconds of one frame, over rounds that alternate the candidates. */
function time(candidates: { emitted: () => void; c: () => void }): { emitted: number; c: number } {
  const samples = { emitted: [] as number[], c: [] as number[] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const name of ['emitted', 'c'] as const) {
      const frame = candidates[name];
      for (let warm = 0; warm < 10; warm += 1) frame();
      const start = performance.now();
      for (let f = 0; f < FRAMES; f += 1) frame();
      samples[name].push((performance.now() - start) / FRAMES);
    }
  }
  return { emitted: median(samples.emitted), c: median(samples.c) };
}

/**
 * Times both kernels against `cModule` (kernels.c built for wasm32), compiled by the caller: a
 * module over 4 KB may not be compiled or instantiated synchronously on Chromium 102's main thread.
 */
export async function measureKernels(cModule: WebAssembly.Module): Promise<KernelTimes> {
  // The C module keeps its stack below 1 MiB of the shared memory; our buffers start there.
  const BASE = 1 << 20;
  const memory = new WebAssembly.Memory({ initial: Math.ceil((BASE + W * H * 16) / 65536) });
  const bytes = () => new Uint8Array(memory.buffer);
  const c = (await WebAssembly.instantiate(cModule, { env: { memory } })).exports as {
    yuv_row: (luma: number, out: number, chroma: number, width: number, vDelta: number, matrix: number) => void;
    gradient: (dst: number, rows: number, params: number, width: number, stops: number) => void;
  };

  const sameBytes = (a: number, b: number, length: number): boolean => {
    const view = bytes();
    for (let i = 0; i < length; i += 1) if (view[a + i] !== view[b + i]) return false;
    return true;
  };

  // YUV: a frame of random planes, converted row by row into two output areas.
  const OUT_A = BASE;
  const OUT_B = OUT_A + W * H * 4;
  const LUMA = OUT_B + W * H * 4;
  const U = LUMA + W * H;
  const V = U + (W / 2) * (H / 2);
  const MATRIX = V + (W / 2) * (H / 2);
  const PARAMS = MATRIX + 64;
  const STOPS = PARAMS + 512;
  for (let i = LUMA; i < MATRIX; i += 1) bytes()[i] = (i * 2654435761) >>> 24;
  const matrix = YUV_MATRICES.bt601;
  new Int32Array(memory.buffer, MATRIX, 6).set([matrix.yg, matrix.yb, matrix.ub, matrix.ug, matrix.vg, matrix.vr]);
  const emittedRow = loadKernel('YUV', emitI420RowModule(matrix, W, V - U), memory)!;
  const yuvEmitted = () => {
    for (let row = 0; row < H; row += 1) emittedRow(LUMA + row * W, OUT_A + row * W * 4, U + (row >> 1) * (W / 2));
  };
  const yuvC = () => {
    for (let row = 0; row < H; row += 1)
      c.yuv_row(LUMA + row * W, OUT_B + row * W * 4, U + (row >> 1) * (W / 2), W, V - U, MATRIX);
  };
  yuvEmitted();
  yuvC();
  if (!sameBytes(OUT_A, OUT_B, W * H * 4)) throw new Error('The C YUV kernel gives other bytes than the emitted one.');
  const yuv = time({ emitted: yuvEmitted, c: yuvC });

  // Gradient: the stage background at one moment of its drift.
  const { circles, stops } = stageGradient(W, H, 0.37);
  const ramp = parseRamp(stops)!;
  const dither = new Float32Array(64);
  for (let y = 0; y < 8; y += 1) for (let x = 0; x < 8; x += 1) dither[y * 8 + x] = ditherAt(x, y);
  writeGradientParams(memory.buffer, PARAMS, conicalGeometry(circles)!, dither);
  const stopBlock = new DataView(memory.buffer, STOPS, 4 + 8 * 4 + 3 * 4 + 3 * 8 * 4);
  stopBlock.setInt32(0, ramp.offsets.length, true);
  ramp.offsets.forEach((offset, k) => stopBlock.setFloat32(4 + k * 4, offset, true));
  for (let ch = 0; ch < 3; ch += 1) {
    stopBlock.setFloat32(36 + ch * 4, ramp.colours[0][ch], true);
    for (let k = 0; k + 1 < ramp.offsets.length; k += 1) {
      const slope = (ramp.colours[k + 1][ch] - ramp.colours[k][ch]) / (ramp.offsets[k + 1] - ramp.offsets[k]);
      stopBlock.setFloat32(48 + (ch * 8 + k) * 4, slope, true);
    }
  }
  const emittedGradient = loadKernel('gradient', emitGradientModule(ramp, W), memory)!;
  const gradientEmitted = () => emittedGradient(OUT_A, H, PARAMS);
  const gradientC = () => c.gradient(OUT_B, H, PARAMS, W, STOPS);
  gradientEmitted();
  gradientC();
  if (!sameBytes(OUT_A, OUT_B, W * H * 4))
    throw new Error('The C gradient kernel gives other bytes than the emitted one.');
  const gradient = time({ emitted: gradientEmitted, c: gradientC });

  return { yuv, gradient, stops: ramp.offsets.length };
}
