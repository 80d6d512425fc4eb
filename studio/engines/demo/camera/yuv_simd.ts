// Emits a WebAssembly SIMD function that turns one row of a 4:2:0 picture into RGBA pixels with
// libyuv's integer arithmetic (yuv_script.ts), sixteen pixels per step. In Chromium 102 this
// replaces drawing the frame onto a canvas and reading it back (~40 ms a 1280×720 frame there)
// with a plane copy and ~1 ms of arithmetic, with the very same bytes.

import { Body, I32, OP, SIMD, functionModule } from '../wasm/wasm_builder';
import type { YuvMatrix } from './yuv_script';

/** Pixels per step: rows must be a multiple of this long. */
export const YUV_STEP = 16;

// Locals: 0 luma, 1 output, 2 chroma (U; V lies `vDelta` bytes further), 3 row end; then the
// sixteen luma bytes, eight U and eight V bytes, and y1 / u / v of the four pixels at hand.
const Y_BYTES = 4;
const U_BYTES = 5;
const V_BYTES = 6;
const LUMA = 7;
const U_TERM = 8;
const V_TERM = 9;
const FIRST_CONSTANT = 10;
const LOCAL_NAMES = ['luma', 'out', 'chroma', 'rowEnd', 'yBytes', 'uBytes', 'vBytes', 'luma1', 'uTerm', 'vTerm'];

/** Byte lanes that widen bytes `indices` of a vector (the rest taken from a zero vector) to i32 lanes. */
function widen(indices: number[]): number[] {
  return indices.flatMap((index) => [index, 16, 16, 16]);
}

function emitWidened(b: Body, source: number, indices: number[]): Body {
  return b
    .get(source)
    .splat(0, 'i32')
    .simd(SIMD.shuffle, ...widen(indices));
}

function emitClampShift(b: Body): Body {
  return b.i32(6).simd(SIMD.i32x4ShrS).splat(0, 'i32').simd(SIMD.i32x4MaxS).splat(255, 'i32').simd(SIMD.i32x4MinS);
}

/** Four pixels, `group` of the step's four: their luma and chroma terms, then R, G, B packed and stored. */
function emitGroup(b: Body, m: YuvMatrix, group: number): void {
  const luma = [0, 1, 2, 3].map((k) => group * 4 + k);
  const chroma = [0, 0, 1, 1].map((k) => group * 2 + k);
  emitWidened(b, Y_BYTES, luma)
    .splat(0x0101 * m.yg, 'i32')
    .simd(SIMD.i32x4Mul)
    .i32(16)
    .simd(SIMD.i32x4ShrU)
    .splat(m.yb, 'i32')
    .simd(SIMD.i32x4Add)
    .set(LUMA);
  for (const [bytes, term] of [
    [U_BYTES, U_TERM],
    [V_BYTES, V_TERM],
  ]) {
    emitWidened(b, bytes, chroma).splat(128, 'i32').simd(SIMD.i32x4Sub).set(term);
  }
  b.get(1);
  // R = y1 + v·VR
  b.get(LUMA).get(V_TERM).splat(m.vr, 'i32').simd(SIMD.i32x4Mul).simd(SIMD.i32x4Add);
  emitClampShift(b);
  // G = y1 − (u·UG + v·VG)
  b.get(LUMA).get(U_TERM).splat(m.ug, 'i32').simd(SIMD.i32x4Mul);
  b.get(V_TERM).splat(m.vg, 'i32').simd(SIMD.i32x4Mul).simd(SIMD.i32x4Add).simd(SIMD.i32x4Sub);
  emitClampShift(b).i32(8).simd(SIMD.i32x4Shl).simd(SIMD.or);
  // B = y1 + u·UB
  b.get(LUMA).get(U_TERM).splat(m.ub, 'i32').simd(SIMD.i32x4Mul).simd(SIMD.i32x4Add);
  emitClampShift(b).i32(16).simd(SIMD.i32x4Shl).simd(SIMD.or);
  b.splat(-16777216, 'i32').simd(SIMD.or);
  b.simd(SIMD.store, 4, group * 16);
}

/**
 * A module exporting run(luma, out, chroma): converts `width` pixels of one row, reading luma
 * bytes at `luma`, U at `chroma` and V at `chroma + vDelta`, and writing RGBA words at `out`.
 * Null when `width` is not a whole number of steps.
 */
export function emitI420RowModule(m: YuvMatrix, width: number, vDelta: number): Uint8Array<ArrayBuffer> | null {
  if (width <= 0 || width % YUV_STEP !== 0) return null;
  const b = new Body(FIRST_CONSTANT, 1, LOCAL_NAMES);
  b.get(0).i32(width).op(I32.add).set(3);
  b.op(OP.block, 0x40, OP.loop, 0x40);
  b.get(0).get(3).op(I32.geU).op(OP.brIf, 1);
  b.get(0).simd(SIMD.load, 4, 0).set(Y_BYTES);
  b.get(2).simd(SIMD.load64Zero, 3, 0).set(U_BYTES);
  b.get(2).i32(vDelta).op(I32.add).simd(SIMD.load64Zero, 3, 0).set(V_BYTES);
  for (let group = 0; group < 4; group += 1) emitGroup(b, m, group);
  for (const [local, step] of [
    [0, YUV_STEP],
    [1, YUV_STEP * 4],
    [2, YUV_STEP / 2],
  ]) {
    b.get(local).i32(step).op(I32.add).set(local);
  }
  b.op(OP.br, 0, OP.end, OP.end);
  return functionModule(b);
}
