// Runs a look (a list of filter stages) over 8-bit pixels with the same arithmetic as the canvas
// filter: byte tables where the browser uses byte tables, floating-point matrices clamped after
// every stage, and rounding to bytes wherever the browser rounds (before a table and at the end).
//
// A look is compiled once into blocks. A block is "tables, matrices, tables": its input and output
// are bytes, so the tables around the matrices compose into one 256-entry table each, and the first
// matrix folds with the table before it into per-level column tables (three lookups and adds per
// output channel instead of a table and three multiplies). Compiled kernels are plain typed arrays,
// so they can be posted to workers as they are.

import type { FilterStage } from './filter_functions';
import { blendTint, type Tint } from './tint';

export interface KernelBlock {
  /** Columns of the first matrix times the leading table, 9 floats per input level: R, G, B columns. */
  columns: Float32Array;
  /** The matrices after the first one, 9 floats each, row-major. */
  rest: Float32Array;
  /** Byte table applied after the block's last matrix (identity when there is none). */
  post: Uint8Array;
}

export interface LookKernel {
  /** Tables-only looks need no matrices: one composed byte table. */
  table: Uint8Array | null;
  blocks: KernelBlock[];
  /** Per channel, the tinted level of every filtered level; null without a tint. */
  tint: [Uint8Array, Uint8Array, Uint8Array] | null;
}

function tintTables(tint: Tint | null): LookKernel['tint'] {
  if (!tint || tint.a === 0) return null;
  const make = (channel: number) => Uint8Array.from({ length: 256 }, (_, level) => blendTint(level, channel, tint.a));
  return [make(tint.r), make(tint.g), make(tint.b)];
}

/** Byte order of a pixel buffer: "rgbx" (R first in memory) or "bgrx". */
export type PixelOrder = 'rgbx' | 'bgrx';

function identityTable(): Uint8Array {
  const table = new Uint8Array(256);
  for (let i = 0; i < 256; i += 1) table[i] = i;
  return table;
}

function composeTables(first: Uint8Array, second: Uint8Array): Uint8Array {
  const table = new Uint8Array(256);
  for (let i = 0; i < 256; i += 1) table[i] = second[first[i]];
  return table;
}

function foldColumns(pre: Uint8Array, m: readonly number[]): Float32Array {
  const columns = new Float32Array(256 * 9);
  for (let level = 0; level < 256; level += 1) {
    const v = pre[level] / 255;
    for (let channel = 0; channel < 3; channel += 1) {
      for (let row = 0; row < 3; row += 1) columns[channel * 768 + level * 3 + row] = m[row * 3 + channel] * v;
    }
  }
  return columns;
}

/** Compiles a look. An empty stage list compiles to the identity (a `table` of identity). */
export function compileLook(stages: readonly FilterStage[], tint: Tint | null = null): LookKernel {
  const blocks: KernelBlock[] = [];
  let pending = identityTable();
  let i = 0;
  while (i < stages.length && stages[i].kind === 'table')
    pending = composeTables(pending, (stages[i++] as { table: Uint8Array }).table);
  while (i < stages.length) {
    const matrices: (readonly number[])[] = [];
    while (i < stages.length && stages[i].kind === 'matrix') matrices.push((stages[i++] as { m: readonly number[] }).m);
    let post = identityTable();
    while (i < stages.length && stages[i].kind === 'table')
      post = composeTables(post, (stages[i++] as { table: Uint8Array }).table);
    const rest = new Float32Array((matrices.length - 1) * 9);
    matrices.slice(1).forEach((m, k) => rest.set(m, k * 9));
    blocks.push({ columns: foldColumns(pending, matrices[0]), rest, post });
    pending = identityTable();
  }
  return { table: blocks.length === 0 ? pending : null, blocks, tint: tintTables(tint) };
}

function runTable(table: Uint8Array, src: Int32Array, dst: Int32Array, swap: boolean): void {
  for (let p = 0; p < src.length; p += 1) {
    const px = src[p];
    const first = table[px & 255];
    const g = table[(px >>> 8) & 255];
    const third = table[(px >>> 16) & 255];
    dst[p] = swap ? third | (g << 8) | (first << 16) | -16777216 : first | (g << 8) | (third << 16) | -16777216;
  }
}

function runBlock(block: KernelBlock, src: Int32Array, dst: Int32Array, swap: boolean): void {
  const { columns: c, rest, post } = block;
  const count = rest.length / 9;
  for (let p = 0; p < src.length; p += 1) {
    const px = src[p];
    const first = px & 255;
    const third = (px >>> 16) & 255;
    const ri = (swap ? third : first) * 3;
    const gi = 768 + ((px >>> 8) & 255) * 3;
    const bi = 1536 + (swap ? first : third) * 3;
    let r = Math.min(1, Math.max(0, c[ri] + c[gi] + c[bi]));
    let g = Math.min(1, Math.max(0, c[ri + 1] + c[gi + 1] + c[bi + 1]));
    let b = Math.min(1, Math.max(0, c[ri + 2] + c[gi + 2] + c[bi + 2]));
    for (let k = 0; k < count; k += 1) {
      const o = k * 9;
      const nr = rest[o] * r + rest[o + 1] * g + rest[o + 2] * b;
      const ng = rest[o + 3] * r + rest[o + 4] * g + rest[o + 5] * b;
      const nb = rest[o + 6] * r + rest[o + 7] * g + rest[o + 8] * b;
      r = Math.min(1, Math.max(0, nr));
      g = Math.min(1, Math.max(0, ng));
      b = Math.min(1, Math.max(0, nb));
    }
    const R = post[(r * 255 + 0.5) | 0];
    const G = post[(g * 255 + 0.5) | 0];
    const B = post[(b * 255 + 0.5) | 0];
    dst[p] = R | (G << 8) | (B << 16) | -16777216;
  }
}

/**
 * Filters `src` (32-bit pixels whose bytes in memory follow `order`) into `dst` as RGBA, the layout
 * of canvas image data; they may be the same array. Alpha is written as opaque: camera frames have
 * no transparency.
 */
export function runLook(kernel: LookKernel, src: Int32Array, dst: Int32Array, order: PixelOrder = 'rgbx'): void {
  const swap = order === 'bgrx';
  if (kernel.table) runTable(kernel.table, src, dst, swap);
  else kernel.blocks.forEach((block, k) => runBlock(block, k === 0 ? src : dst, dst, k === 0 && swap));
  if (kernel.tint) runTint(kernel.tint, dst);
}

function runTint([tr, tg, tb]: [Uint8Array, Uint8Array, Uint8Array], dst: Int32Array): void {
  for (let p = 0; p < dst.length; p += 1) {
    const px = dst[p];
    dst[p] = tr[px & 255] | (tg[(px >> 8) & 255] << 8) | (tb[(px >> 16) & 255] << 16) | -16777216;
  }
}
