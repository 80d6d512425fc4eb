// Emits a WebAssembly SIMD function that paints the canvas's two-point radial gradient (the rules
// and the dither in gradient_script.ts) over whole rows, eight pixels per step. The colour stops
// are part of the code; the circles change every frame and are read from a parameter block, so
// one module serves the whole session. ~3 ms a 1280×720 frame where plain script takes ~14 ms.

import type { ConicalGeometry, Ramp } from './gradient_script';
import { Body, I32, OP, SIMD, emitPackAndStore, functionModule } from '../wasm/wasm_builder';

/** Pixels per step: rows must be a multiple of this long. */
export const GRADIENT_STEP = 8;
/** Size of the parameter block run() reads: geometry, then the dither table. */
export const GRADIENT_PARAMS_BYTES = 48 + 8 * 8 * 4;

// Parameters: 0 dst, 1 rows, 2 params. i32 locals: 3 row end, 4 dither row offset. v128 locals
// from 5: the group's x distances, the row's y distance and its two row terms, the row's dither,
// t and b of the group, three channels, then one per colour segment and the loaded parameters.
const ROW_END = 3;
const DITHER_ROW = 4;
const DX = 5;
const DY = 6;
const B_ROW = 7;
const C_ROW = 8;
const DITHER = [9, 10];
const T = 11;
const B = 12;
const CHANNELS = [13, 14, 15] as const;
const FIRST_SEGMENT = 16;
const LOCAL_NAMES = [
  'dst',
  'rows',
  'params',
  'rowEnd',
  'ditherRow',
  'dx',
  'dy',
  'bRow',
  'cRow',
  'dither0',
  'dither1',
  't',
  'b',
  'red',
  'green',
  'blue',
];
const PARAMETERS = ['dx0', 'cdx', 'cdy', 'dy0', 'r0dr', 'r0sq', 'a', 'invA'] as const;
type Parameter = (typeof PARAMETERS)[number];

/** Byte offsets of the parameters in the block (dx0 is four lanes). */
const OFFSET: Record<Parameter, number> = { dx0: 0, cdx: 16, cdy: 20, dy0: 24, r0dr: 28, r0sq: 32, a: 36, invA: 40 };
const DITHER_AT = 48;

/** Writes one frame's geometry and the dither table into the parameter block at `params` (bytes). */
export function writeGradientParams(
  memory: ArrayBuffer,
  params: number,
  g: ConicalGeometry,
  dither: Float32Array,
): void {
  const f = new Float32Array(memory, params, GRADIENT_PARAMS_BYTES / 4);
  const dx0 = 0.5 - g.x0;
  f.set([dx0, dx0 + 1, dx0 + 2, dx0 + 3]);
  f[OFFSET.cdx / 4] = g.cdx;
  f[OFFSET.cdy / 4] = g.cdy;
  f[OFFSET.dy0 / 4] = 0.5 - g.y0;
  f[OFFSET.r0dr / 4] = g.r0 * g.dr;
  f[OFFSET.r0sq / 4] = g.r0 * g.r0;
  f[OFFSET.a / 4] = g.a;
  f[OFFSET.invA / 4] = 1 / g.a;
  f.set(dither, DITHER_AT / 4);
}

/** t of four pixels: (b − √max(b² − a·c, 0)) / a, with b and c from the row terms. */
function emitT(b: Body, p: (name: Parameter) => number): void {
  b.get(DX).get(p('cdx')).simd(SIMD.f32x4Mul).get(B_ROW).simd(SIMD.f32x4Add).set(B);
  b.get(B);
  b.get(B).get(B).simd(SIMD.f32x4Mul);
  b.get(p('a')).get(DX).get(DX).simd(SIMD.f32x4Mul).get(C_ROW).simd(SIMD.f32x4Add).simd(SIMD.f32x4Mul);
  b.simd(SIMD.f32x4Sub).splat(0).simd(SIMD.f32x4Pmax).simd(SIMD.f32x4Sqrt);
  b.simd(SIMD.f32x4Sub).get(p('invA')).simd(SIMD.f32x4Mul).set(T);
}

/** Four pixels: t, the clamped share of every segment, the dithered channels, stored at `offset`. */
function emitGroup(b: Body, ramp: Ramp, p: (name: Parameter) => number, group: number): void {
  emitT(b, p);
  const { offsets, colours } = ramp;
  for (let k = 0; k + 1 < offsets.length; k += 1) {
    b.get(T)
      .splat(offsets[k])
      .simd(SIMD.f32x4Max)
      .splat(offsets[k + 1])
      .simd(SIMD.f32x4Min);
    b.splat(offsets[k])
      .simd(SIMD.f32x4Sub)
      .set(FIRST_SEGMENT + k);
  }
  CHANNELS.forEach((channel, c) => {
    b.splat(colours[0][c]);
    for (let k = 0; k + 1 < offsets.length; k += 1) {
      const slope = (colours[k + 1][c] - colours[k][c]) / (offsets[k + 1] - offsets[k]);
      b.get(FIRST_SEGMENT + k)
        .splat(slope)
        .simd(SIMD.f32x4Mul)
        .simd(SIMD.f32x4Add);
    }
    // No clamp and no rounding here: a blend of stops plus less than half a level of dither stays
    // within −0.5 … 255.5, and the pack's + 2^23 rounds it to the nearest level.
    b.get(DITHER[group]).simd(SIMD.f32x4Add).set(channel);
  });
  emitPackAndStore(b, CHANNELS, 0, group * 16);
  b.get(DX).splat(4).simd(SIMD.f32x4Add).set(DX);
}

/** Per row: its two terms and dither, then the row's pixels, eight at a time. */
function emitRow(b: Body, ramp: Ramp, width: number, p: (name: Parameter) => number): void {
  b.get(0)
    .i32(width * 4)
    .op(I32.add)
    .set(ROW_END);
  b.get(p('dx0')).set(DX);
  b.get(DY).get(p('cdy')).simd(SIMD.f32x4Mul).get(p('r0dr')).simd(SIMD.f32x4Add).set(B_ROW);
  b.get(DY).get(DY).simd(SIMD.f32x4Mul).get(p('r0sq')).simd(SIMD.f32x4Sub).set(C_ROW);
  DITHER.forEach((local, half) => {
    b.get(2)
      .get(DITHER_ROW)
      .op(I32.add)
      .simd(SIMD.load, 4, DITHER_AT + half * 16)
      .set(local);
  });
  b.op(OP.block, 0x40, OP.loop, 0x40);
  b.get(0).get(ROW_END).op(I32.geU).op(OP.brIf, 1);
  emitGroup(b, ramp, p, 0);
  emitGroup(b, ramp, p, 1);
  b.get(0)
    .i32(GRADIENT_STEP * 4)
    .op(I32.add)
    .set(0);
  b.op(OP.br, 0, OP.end, OP.end);
  b.get(DY).splat(1).simd(SIMD.f32x4Add).set(DY);
  b.get(DITHER_ROW).i32(32).op(I32.add).i32(255).op(I32.and).set(DITHER_ROW);
  b.get(1).i32(1).op(I32.sub).set(1);
}

/**
 * A module exporting run(dst, rows, params): paints `rows` rows of `width` opaque RGBA pixels
 * from byte `dst` on, row 0 at the top of the picture, with the geometry written by
 * writeGradientParams at `params` (both in the imported memory "env"."memory"). Null when
 * `width` is not a whole number of steps.
 */
export function emitGradientModule(ramp: Ramp, width: number): Uint8Array<ArrayBuffer> | null {
  if (width <= 0 || width % GRADIENT_STEP !== 0) return null;
  const firstParameter = FIRST_SEGMENT + ramp.offsets.length - 1;
  const p = (name: Parameter) => firstParameter + PARAMETERS.indexOf(name);
  const segments = ramp.offsets.slice(1).map((_, k) => `segment${k}`);
  const names = [...LOCAL_NAMES, ...segments, ...PARAMETERS];
  const b = new Body(firstParameter + PARAMETERS.length, 2, names);
  for (const name of PARAMETERS) {
    if (name === 'dx0') b.get(2).simd(SIMD.load, 4, OFFSET.dx0);
    else b.get(2).simd(SIMD.load32Splat, 2, OFFSET[name]);
    b.set(p(name));
  }
  b.get(p('dy0')).set(DY);
  b.i32(0).set(DITHER_ROW);
  b.op(OP.block, 0x40, OP.loop, 0x40);
  b.get(1).op(I32.eqz).op(OP.brIf, 1);
  emitRow(b, ramp, width, p);
  b.op(OP.br, 0, OP.end, OP.end);
  return functionModule(b);
}
