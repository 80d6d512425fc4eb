// Reads a kernel module back as WebAssembly text, one instruction a line with the locals by name:
// what a failing kernel test and the kernel loader's bug report show.

import { I32, KERNEL_EXPORT, OP, SIMD } from './wasm_builder';

const TEXT: Record<number, string> = {
  [OP.block]: 'block',
  [OP.loop]: 'loop',
  [OP.br]: 'br',
  [OP.brIf]: 'br_if',
  [OP.end]: 'end',
  [OP.localGet]: 'local.get',
  [OP.localSet]: 'local.set',
  [I32.eqz]: 'i32.eqz',
  [I32.const]: 'i32.const',
  [I32.geU]: 'i32.ge_u',
  [I32.add]: 'i32.add',
  [I32.sub]: 'i32.sub',
  [I32.and]: 'i32.and',
  [I32.shl]: 'i32.shl',
};

const SIMD_TEXT: Record<number, string> = {
  [SIMD.load]: 'v128.load',
  [SIMD.load32Splat]: 'v128.load32_splat',
  [SIMD.store]: 'v128.store',
  [SIMD.const]: 'v128.const',
  [SIMD.shuffle]: 'i8x16.shuffle',
  [SIMD.f32x4Eq]: 'f32x4.eq',
  [SIMD.and]: 'v128.and',
  [SIMD.or]: 'v128.or',
  [SIMD.xor]: 'v128.xor',
  [SIMD.load64Zero]: 'v128.load64_zero',
  [SIMD.f32x4Trunc]: 'f32x4.trunc',
  [SIMD.i32x4Shl]: 'i32x4.shl',
  [SIMD.i32x4ShrS]: 'i32x4.shr_s',
  [SIMD.i32x4ShrU]: 'i32x4.shr_u',
  [SIMD.i32x4Add]: 'i32x4.add',
  [SIMD.i32x4Sub]: 'i32x4.sub',
  [SIMD.i32x4Mul]: 'i32x4.mul',
  [SIMD.i32x4MinS]: 'i32x4.min_s',
  [SIMD.i32x4MaxS]: 'i32x4.max_s',
  [SIMD.f32x4Sqrt]: 'f32x4.sqrt',
  [SIMD.f32x4Add]: 'f32x4.add',
  [SIMD.f32x4Sub]: 'f32x4.sub',
  [SIMD.f32x4Mul]: 'f32x4.mul',
  [SIMD.f32x4Min]: 'f32x4.min',
  [SIMD.f32x4Max]: 'f32x4.max',
  [SIMD.f32x4Pmin]: 'f32x4.pmin',
  [SIMD.f32x4Pmax]: 'f32x4.pmax',
  [SIMD.f32x4ConvertS]: 'f32x4.convert_i32x4_s',
};

const MEMORY_ACCESS = new Set<number>([SIMD.load, SIMD.load32Splat, SIMD.store, SIMD.load64Zero]);

class Reader {
  at = 0;
  constructor(readonly bytes: Uint8Array) {}
  get done(): boolean {
    return this.at >= this.bytes.length;
  }
  byte(): number {
    if (this.done) throw new Error('the module ends early');
    return this.bytes[this.at++];
  }
  u32(): number {
    let result = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = this.byte();
      result += (byte & 0x7f) * 2 ** shift;
      if (!(byte & 0x80)) return result;
    }
  }
  s32(): number {
    let result = 0;
    let shift = 0;
    let byte: number;
    do {
      byte = this.byte();
      result |= (byte & 0x7f) << shift;
      shift += 7;
    } while (byte & 0x80);
    return shift < 32 && byte & 0x40 ? result | (-1 << shift) : result;
  }
  take(count: number): Uint8Array {
    const slice = this.bytes.subarray(this.at, this.at + count);
    this.at += count;
    return slice;
  }
  text(): string {
    return new TextDecoder().decode(this.take(this.u32()));
  }
}

function hexWords(bytes: Uint8Array): string {
  const view = new DataView(bytes.buffer, bytes.byteOffset, 16);
  return [0, 4, 8, 12].map((k) => `0x${view.getUint32(k, true).toString(16).padStart(8, '0')}`).join(' ');
}

function localNamesOf(bytes: Uint8Array, start: number, end: number): Map<number, string> {
  const names = new Map<number, string>();
  const r = new Reader(bytes.subarray(start, end));
  while (!r.done) {
    const id = r.byte();
    const size = r.u32();
    const next = r.at + size;
    if (id === 2) {
      for (let f = r.u32(); f > 0; f -= 1) {
        r.u32();
        for (let n = r.u32(); n > 0; n -= 1) {
          const local = r.u32();
          names.set(local, r.text());
        }
      }
    }
    r.at = next;
  }
  return names;
}

/** The kernel's function as WebAssembly text, one instruction a line, locals by name. */
export function kernelText(bytes: Uint8Array): string {
  const module = new Reader(bytes);
  module.take(8);
  let code: Uint8Array | null = null;
  let names = new Map<number, string>();
  while (!module.done) {
    const id = module.byte();
    const size = module.u32();
    const start = module.at;
    if (id === 10) code = bytes.subarray(start, start + size);
    if (id === 0 && module.text() === 'name') names = localNamesOf(bytes, module.at, start + size);
    module.at = start + size;
  }
  if (!code) return '(no code)';
  const local = (k: number) => `$${names.get(k) ?? `l${k}`}`;
  const r = new Reader(code);
  r.u32();
  r.u32();
  const lines = [`(func $${KERNEL_EXPORT} (param ${local(0)} i32) (param ${local(1)} i32) (param ${local(2)} i32)`];
  let next = 3;
  for (let groups = r.u32(); groups > 0; groups -= 1) {
    const count = r.u32();
    const type = r.byte() === 0x7f ? 'i32' : 'v128';
    for (let k = 0; k < count; k += 1) lines.push(`  (local ${local(next++)} ${type})`);
  }
  let depth = 1;
  try {
    while (!r.done) {
      const opcode = r.byte();
      let line: string;
      if (opcode === 0xfd) {
        const simd = r.u32();
        const op = SIMD_TEXT[simd] ?? `simd.0x${simd.toString(16)}`;
        if (MEMORY_ACCESS.has(simd)) {
          const align = r.u32();
          const offset = r.u32();
          line = `${op} offset=${offset} align=${2 ** align}`;
        } else if (simd === SIMD.const) line = `${op} i32x4 ${hexWords(r.take(16))}`;
        else if (simd === SIMD.shuffle) line = `${op} ${Array.from(r.take(16)).join(' ')}`;
        else line = op;
      } else {
        const op = TEXT[opcode] ?? `0x${opcode.toString(16)}`;
        if (opcode === OP.block || opcode === OP.loop) r.byte();
        if (opcode === OP.localGet || opcode === OP.localSet) line = `${op} ${local(r.u32())}`;
        else if (opcode === OP.br || opcode === OP.brIf) line = `${op} ${r.u32()}`;
        else if (opcode === I32.const) line = `${op} ${r.s32()}`;
        else line = op;
        if (opcode === OP.end) depth -= 1;
        if (!(opcode in TEXT)) {
          lines.push(`${'  '.repeat(depth)}${line} ;; not an instruction the kernels use`);
          break;
        }
      }
      lines.push(`${'  '.repeat(Math.max(depth, 0))}${line}`);
      if (opcode === OP.block || opcode === OP.loop) depth += 1;
    }
  } catch (error) {
    lines.push(`;; ${error instanceof Error ? error.message : String(error)}`);
  }
  return lines.join('\n');
}
