// Emits a WebAssembly SIMD function specialised to one look: four pixels per step, every filter
// stage inlined with its constants, the same clamps and roundings as the canvas filter. Plain
// script runs the same look at ~15–20 ms a 1280×720 frame here; this runs it in well under 1 ms.
//
// The byte tables of contrast, brightness and invert are clamped lines, so they are evaluated
// arithmetically in single precision; each table is checked against the browser's double-precision
// table for all 256 inputs before the module is built (a look that cannot be matched gets null).

import type { FilterStage, TableStage } from './filter_functions';
import type { PixelOrder } from './colour_kernel';
import { blendTint, type Tint } from './tint';

const f32 = Math.fround;

/** The function's name in the module's exports: run(src, dst, pixelCount) over shared memory. */
export const KERNEL_EXPORT = 'run';

// Opcodes (core and the 0xfd-prefixed SIMD set).
const OP = { block: 0x02, loop: 0x03, br: 0x0c, brIf: 0x0d, end: 0x0b, localGet: 0x20, localSet: 0x21 };
const I32 = { const: 0x41, geU: 0x4f, add: 0x6a, shl: 0x74 };
const SIMD = {
  load: 0x00,
  store: 0x0b,
  const: 0x0c,
  and: 0x4e,
  or: 0x50,
  xor: 0x51,
  f32x4Eq: 0x41,
  i32x4Shl: 0xab,
  i32x4ShrU: 0xad,
  f32x4Trunc: 0x69,
  f32x4Add: 0xe4,
  f32x4Mul: 0xe6,
  f32x4Pmin: 0xea,
  f32x4Pmax: 0xeb,
  f32x4ConvertS: 0xfa,
};

function u32(value: number, out: number[]): void {
  let v = value >>> 0;
  do {
    const byte = v & 0x7f;
    v >>>= 7;
    out.push(v ? byte | 0x80 : byte);
  } while (v);
}

function s32(value: number, out: number[]): void {
  let v = value | 0;
  for (;;) {
    const byte = v & 0x7f;
    v >>= 7;
    const done = (v === 0 && !(byte & 0x40)) || (v === -1 && byte & 0x40);
    out.push(done ? byte : byte | 0x80);
    if (done) return;
  }
}

function vec(items: number[][]): number[] {
  const out: number[] = [];
  u32(items.length, out);
  items.forEach((item) => out.push(...item));
  return out;
}

function section(id: number, body: number[]): number[] {
  const out = [id];
  u32(body.length, out);
  return out.concat(body);
}

function name(text: string): number[] {
  const bytes = Array.from(new TextEncoder().encode(text));
  const out: number[] = [];
  u32(bytes.length, out);
  return out.concat(bytes);
}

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

/** Body builder with a pool of v128 constants kept in locals. */
class Body {
  readonly code: number[] = [];
  private readonly constants = new Map<string, number>();
  private readonly constantBytes: number[][] = [];
  // Locals: 0 src, 1 dst, 2 count (params), 3 end (i32), then v128: 4 px, 5-7 r g b, 8-10 next r g b.
  static readonly firstConstant = 11;

  op(...bytes: number[]): this {
    this.code.push(...bytes);
    return this;
  }

  simd(opcode: number, ...immediates: number[]): this {
    this.code.push(0xfd);
    u32(opcode, this.code);
    this.code.push(...immediates);
    return this;
  }

  get(local: number): this {
    this.code.push(OP.localGet);
    u32(local, this.code);
    return this;
  }

  set(local: number): this {
    this.code.push(OP.localSet);
    u32(local, this.code);
    return this;
  }

  i32(value: number): this {
    this.code.push(I32.const);
    s32(value, this.code);
    return this;
  }

  /** Pushes a splatted constant (f32 lanes, or raw i32 lanes when `int` is set). */
  splat(value: number, int = false): this {
    const lane = new Uint8Array(4);
    const view = new DataView(lane.buffer);
    if (int) view.setInt32(0, value, true);
    else view.setFloat32(0, value, true);
    const key = `${int ? 'i' : 'f'}${view.getUint32(0, true)}`;
    let local = this.constants.get(key);
    if (local === undefined) {
      local = Body.firstConstant + this.constantBytes.length;
      this.constants.set(key, local);
      this.constantBytes.push([...lane, ...lane, ...lane, ...lane]);
    }
    return this.get(local);
  }

  /** The function body: locals, constant set-up, then the code. */
  finish(): number[] {
    const prologue = new Body();
    this.constantBytes.forEach((bytes, k) => prologue.simd(SIMD.const, ...bytes).set(Body.firstConstant + k));
    const locals = vec(
      [
        [1, 0x7f],
        [7 + this.constantBytes.length, 0x7b],
      ].map(([n, t]) => {
        const o: number[] = [];
        u32(n, o);
        o.push(t);
        return o;
      }),
    );
    const body = [...locals, ...prologue.code, ...this.code, OP.end];
    const out: number[] = [];
    u32(body.length, out);
    return out.concat(body);
  }
}

const R = 5;
const NEXT = 8;

/** Channels hold bytes (whole numbers 0..255) or unit values in [0, 1]. */
type Scale = 'byte' | 'unit';

function emitUnpack(b: Body, order: PixelOrder): void {
  const shifts = order === 'rgbx' ? [0, 8, 16] : [16, 8, 0];
  shifts.forEach((shift, channel) => {
    b.get(4);
    if (shift) b.i32(shift).simd(SIMD.i32x4ShrU);
    b.splat(255, true)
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

// Whole numbers 0..255 plus 2^23 have their value in the low byte of the float's bits
// (0x4b0000nn), which packs them with shifts instead of float-to-int conversions: the shifts
// push the 0x4b byte out of the word, and for red an exclusive or turns it into opaque alpha.
function emitPackAndStore(b: Body): void {
  b.get(1);
  b.get(R).splat(8388608).simd(SIMD.f32x4Add).splat(-1275068416, true).simd(SIMD.xor);
  b.get(R + 1)
    .splat(8388608)
    .simd(SIMD.f32x4Add)
    .i32(8)
    .simd(SIMD.i32x4Shl)
    .simd(SIMD.or);
  b.get(R + 2)
    .splat(8388608)
    .simd(SIMD.f32x4Add)
    .i32(16)
    .simd(SIMD.i32x4Shl)
    .simd(SIMD.or);
  b.simd(SIMD.store, 4, 0);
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
  const b = new Body();
  b.get(0).get(2).i32(2).op(I32.shl).op(I32.add).set(3);
  b.op(OP.block, 0x40, OP.loop, 0x40);
  b.get(0).get(3).op(I32.geU).op(OP.brIf, 1);
  b.get(0).simd(SIMD.load, 4, 0).set(4);
  emitUnpack(b, order);
  if (!emitStages(b, stages)) return null;
  if (tint && keep !== null) emitTint(b, tint, keep);
  emitPackAndStore(b);
  b.get(0).i32(16).op(I32.add).set(0);
  b.get(1).i32(16).op(I32.add).set(1);
  b.op(OP.br, 0, OP.end, OP.end);
  const memoryImport = [...name('env'), ...name('memory'), 0x02, 0x00, 0x01];
  const bytes = [
    0x00,
    0x61,
    0x73,
    0x6d,
    0x01,
    0x00,
    0x00,
    0x00,
    ...section(1, vec([[0x60, 0x03, 0x7f, 0x7f, 0x7f, 0x00]])),
    ...section(2, vec([memoryImport])),
    ...section(3, vec([[0x00]])),
    ...section(7, vec([[...name(KERNEL_EXPORT), 0x00, 0x00]])),
    ...section(10, vec([b.finish()])),
  ];
  return new Uint8Array(bytes);
}
