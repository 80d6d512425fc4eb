// Emits a WebAssembly SIMD function specialised to one look: four pixels per step, every filter
// stage inlined with its constants, the same clamps and roundings as the canvas filter. Plain
// script runs a three-function look at ~15–30 ms a 1280×720 frame here; this at ~2.5–5.5 ms.
//
// The byte tables of contrast, brightness and invert are clamped lines, so they are evaluated
// arithmetically in single precision; each table is checked against the browser's double-precision
// table for all 256 inputs, and the few levels where the two truncate differently are corrected
// one by one (a look that needs too many corrections gets null).

import type { FilterStage, TableStage } from './filter_functions';
import type { PixelOrder } from './look_script';
import { blendTint, type Tint } from './tint';
import { SIMD, emitPackAndStore, kernelModule, type Body } from '../wasm/wasm_builder';

export { KERNEL_EXPORT } from '../wasm/wasm_builder';

const f32 = Math.fround;

/** A table stage as a single-precision line plus the few levels where the line is off by one. */
export interface TableLine {
  slope: number;
  offset: number;
  fixes: { level: number; delta: number }[];
}

const MAX_FIXES = 8;

/**
 * The stage's table as a line evaluated in single precision. The browser computes its tables in
 * double precision, so where slope × level + offset lands within rounding error of a whole number
 * the two can truncate differently: those levels are corrected one by one. Null if there are many.
 */
export function tableLine(stage: TableStage): TableLine | null {
  const slope = f32(stage.slope);
  const offset = f32(stage.offset);
  const fixes: TableLine['fixes'] = [];
  for (let level = 0; level < 256; level += 1) {
    const line = Math.trunc(Math.min(Math.max(f32(f32(slope * level) + offset), 0), 255));
    if (line !== stage.table[level]) fixes.push({ level, delta: stage.table[level] - line });
  }
  return fixes.length <= MAX_FIXES ? { slope, offset, fixes } : null;
}

// Locals: 4 the four pixels, 5-7 r g b, 8-10 the next r g b, constants from 11.
const R = 5;
const NEXT = 8;
const FIRST_CONSTANT = 11;
const LOCAL_NAMES = ['src', 'dst', 'count', 'end', 'pixels', 'r', 'g', 'b', 'nextR', 'nextG', 'nextB'];

/** Channels hold bytes (whole numbers 0..255) or unit values in [0, 1]. */
type Scale = 'byte' | 'unit';

function emitUnpack(b: Body, order: PixelOrder): void {
  const shifts = order === 'rgbx' ? [0, 8, 16] : [16, 8, 0];
  shifts.forEach((shift, channel) => {
    b.get(4);
    if (shift) b.i32(shift).simd(SIMD.i32x4ShrU);
    b.splat(255, 'i32')
      .simd(SIMD.and)
      .simd(SIMD.f32x4ConvertS)
      .set(R + channel);
  });
}

function emitToBytes(b: Body): void {
  for (let c = 0; c < 3; c += 1) {
    b.get(R + c)
      .splat(255)
      .simd(SIMD.f32x4Mul)
      .splat(0.5)
      .simd(SIMD.f32x4Add)
      .simd(SIMD.f32x4Trunc)
      .set(R + c);
  }
}

function emitTable(b: Body, { slope, offset, fixes }: TableLine): void {
  for (let c = 0; c < 3; c += 1) {
    b.splat(255)
      .splat(0)
      .get(R + c)
      .splat(slope)
      .simd(SIMD.f32x4Mul)
      .splat(offset)
      .simd(SIMD.f32x4Add);
    b.simd(SIMD.f32x4Pmax).simd(SIMD.f32x4Pmin).simd(SIMD.f32x4Trunc);
    for (const { level, delta } of fixes) {
      // + (input == level ? delta : 0)
      b.get(R + c)
        .splat(level)
        .simd(SIMD.f32x4Eq)
        .splat(delta)
        .simd(SIMD.and)
        .simd(SIMD.f32x4Add);
    }
    b.set(NEXT + c);
  }
  for (let c = 0; c < 3; c += 1) b.get(NEXT + c).set(R + c);
}

function emitMatrix(b: Body, m: readonly number[], scale: Scale): void {
  const k = scale === 'byte' ? 1 / 255 : 1;
  for (let row = 0; row < 3; row += 1) {
    b.splat(1).splat(0);
    for (let col = 0; col < 3; col += 1) {
      b.splat(f32(m[row * 3 + col] * k))
        .get(R + col)
        .simd(SIMD.f32x4Mul);
      if (col) b.simd(SIMD.f32x4Add);
    }
    b.simd(SIMD.f32x4Pmax)
      .simd(SIMD.f32x4Pmin)
      .set(NEXT + row);
  }
  for (let c = 0; c < 3; c += 1) b.get(NEXT + c).set(R + c);
}

/** Keep factor of a tint in single precision, or null if it cannot match the byte arithmetic. */
function tintFactor(tint: Tint): number | null {
  const keep = f32((255 - tint.a) / 255);
  for (let level = 0; level < 256; level += 1) {
    if (Math.trunc(f32(f32(level * keep) + 0.5)) !== blendTint(level, 0, tint.a)) return null;
  }
  return keep;
}

function emitTint(b: Body, tint: Tint, keep: number): void {
  [tint.r, tint.g, tint.b].forEach((channel, c) => {
    b.get(R + c)
      .splat(keep)
      .simd(SIMD.f32x4Mul)
      .splat(0.5)
      .simd(SIMD.f32x4Add)
      .simd(SIMD.f32x4Trunc);
    b.splat(channel)
      .simd(SIMD.f32x4Add)
      .set(R + c);
  });
}

/** The loop body's stages; false when a table cannot be reproduced in single precision. */
function emitStages(b: Body, stages: readonly FilterStage[]): boolean {
  let scale: Scale = 'byte';
  for (const stage of stages) {
    if (stage.kind === 'matrix') {
      emitMatrix(b, stage.m, scale);
      scale = 'unit';
      continue;
    }
    const line = tableLine(stage);
    if (!line) return false;
    if (scale === 'unit') emitToBytes(b);
    emitTable(b, line);
    scale = 'byte';
  }
  if (scale === 'unit') emitToBytes(b);
  return true;
}

/**
 * A module exporting run(src, dst, pixelCount) that filters RGBX or BGRX pixels at byte offset
 * `src` into RGBA at `dst` (both in the imported memory "env"."memory"; may be equal). It works
 * in groups of four pixels, so buffers must have room for the count rounded up to a multiple of 4.
 */
export function emitLookModule(
  stages: readonly FilterStage[],
  tint: Tint | null,
  order: PixelOrder,
): Uint8Array<ArrayBuffer> | null {
  const keep = tint && tint.a > 0 ? tintFactor(tint) : null;
  if (tint && tint.a > 0 && keep === null) return null;
  return kernelModule(
    FIRST_CONSTANT,
    4,
    (b) => {
      b.get(0).simd(SIMD.load, 4, 0).set(4);
      emitUnpack(b, order);
      if (!emitStages(b, stages)) return false;
      if (tint && keep !== null) emitTint(b, tint, keep);
      emitPackAndStore(b, [R, R + 1, R + 2], 1);
      return true;
    },
    LOCAL_NAMES,
  );
}
