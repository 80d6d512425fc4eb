// A small WebAssembly emitter for the demo kernels: one exported function run(a, b, c) over an
// imported memory, whose body is a loop written instruction by instruction, with a pool of v128
// constants kept in locals. Locals carry names, in the module's name section, so that a debugger
// and kernelText (wasm_text.ts) show them.

export const KERNEL_EXPORT = 'run';

export const OP = { block: 0x02, loop: 0x03, br: 0x0c, brIf: 0x0d, end: 0x0b, localGet: 0x20, localSet: 0x21 };
export const I32 = { eqz: 0x45, const: 0x41, geU: 0x4f, add: 0x6a, sub: 0x6b, and: 0x71, shl: 0x74 };

/** The 0xfd-prefixed SIMD opcodes the kernels use. */
export const SIMD = {
  load: 0x00,
  load32Splat: 0x09,
  store: 0x0b,
  const: 0x0c,
  shuffle: 0x0d,
  f32x4Eq: 0x41,
  and: 0x4e,
  or: 0x50,
  xor: 0x51,
  load64Zero: 0x5d,
  f32x4Trunc: 0x69,
  i32x4Shl: 0xab,
  i32x4ShrS: 0xac,
  i32x4ShrU: 0xad,
  i32x4Add: 0xae,
  i32x4Sub: 0xb1,
  i32x4Mul: 0xb5,
  i32x4MinS: 0xb6,
  i32x4MaxS: 0xb8,
  f32x4Sqrt: 0xe3,
  f32x4Add: 0xe4,
  f32x4Sub: 0xe5,
  f32x4Mul: 0xe6,
  f32x4Min: 0xe8,
  f32x4Max: 0xe9,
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

/**
 * The loop body under construction. Locals: 0 src, 1 dst, 2 count (parameters), then `i32Locals`
 * i32 working locals from 3 (3 end by default), then v128 working locals up to `firstConstant` − 1,
 * then the constants.
 */
export class Body {
  readonly code: number[] = [];
  private readonly constants = new Map<string, number>();
  private readonly constantBytes: number[][] = [];

  /** `names` names the locals in order from 0, up to the constants (named k0, k1, … after them). */
  constructor(
    private readonly firstConstant: number,
    private readonly i32Locals = 1,
    readonly names: readonly string[] = [],
  ) {}

  /** Every local's name, parameters and constants included. */
  localNames(): string[] {
    const names: string[] = [];
    for (let local = 0; local < this.firstConstant; local += 1) names.push(this.names[local] ?? `l${local}`);
    this.constantBytes.forEach((_, k) => names.push(`k${k}`));
    return names;
  }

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

  /** Pushes a constant with every lane equal: f32 lanes, or i32 lanes. */
  splat(value: number, lanes: 'f32' | 'i32' = 'f32'): this {
    const bytes = new Uint8Array(16);
    const view = new DataView(bytes.buffer);
    for (let i = 0; i < 16; i += 4) {
      if (lanes === 'f32') view.setFloat32(i, value, true);
      else view.setInt32(i, value, true);
    }
    return this.constant(Array.from(bytes));
  }

  private constant(bytes: number[]): this {
    const key = bytes.join(',');
    let local = this.constants.get(key);
    if (local === undefined) {
      local = this.firstConstant + this.constantBytes.length;
      this.constants.set(key, local);
      this.constantBytes.push(bytes);
    }
    return this.get(local);
  }

  /** The function body: locals, constant set-up, then the code. */
  finish(): number[] {
    const prologue = new Body(this.firstConstant);
    this.constantBytes.forEach((bytes, k) => prologue.simd(SIMD.const, ...bytes).set(this.firstConstant + k));
    const v128Count = this.firstConstant - 3 - this.i32Locals + this.constantBytes.length;
    const locals: number[] = [];
    u32(2, locals);
    locals.push(this.i32Locals, 0x7f);
    u32(v128Count, locals);
    locals.push(0x7b);
    const body = [...locals, ...prologue.code, ...this.code, OP.end];
    const out: number[] = [];
    u32(body.length, out);
    return out.concat(body);
  }
}

// Whole numbers 0..255 plus 2^23 have their value in the low byte of the float's bits
// (0x4b0000nn), which packs them with shifts instead of float-to-int conversions: the shifts
// push the 0x4b byte out of the word, and for red an exclusive or turns it into opaque alpha.
// (A channel from −0.5 to 255.5 comes out rounded to the nearest whole number, ties to even.)
/** Stores the channels in locals `channels` (R, G, B) as four opaque RGBA pixels at local `dst` + `offset`. */
export function emitPackAndStore(b: Body, channels: readonly [number, number, number], dst: number, offset = 0): void {
  b.get(dst);
  b.get(channels[0]).splat(8388608).simd(SIMD.f32x4Add).splat(-1275068416, 'i32').simd(SIMD.xor);
  for (const [channel, shift] of [
    [channels[1], 8],
    [channels[2], 16],
  ]) {
    b.get(channel).splat(8388608).simd(SIMD.f32x4Add).i32(shift).simd(SIMD.i32x4Shl).simd(SIMD.or);
  }
  b.simd(SIMD.store, 4, ...leb(offset));
}

function leb(value: number): number[] {
  const out: number[] = [];
  u32(value, out);
  return out;
}

/**
 * A module whose run(src, dst, count) repeats `step` over the pixels, `pixelsPerStep` at a time:
 * `step` emits the body that reads at local 0 and writes at local 1.
 */
export function kernelModule(
  firstConstant: number,
  pixelsPerStep: number,
  step: (b: Body) => boolean,
  names: readonly string[] = ['src', 'dst', 'count', 'end'],
): Uint8Array<ArrayBuffer> | null {
  const b = new Body(firstConstant, 1, names);
  b.get(0).get(2).i32(2).op(I32.shl).op(I32.add).set(3);
  b.op(OP.block, 0x40, OP.loop, 0x40);
  b.get(0).get(3).op(I32.geU).op(OP.brIf, 1);
  if (!step(b)) return null;
  b.get(0)
    .i32(pixelsPerStep * 4)
    .op(I32.add)
    .set(0);
  b.get(1)
    .i32(pixelsPerStep * 4)
    .op(I32.add)
    .set(1);
  b.op(OP.br, 0, OP.end, OP.end);
  return functionModule(b);
}

/** A module exporting `b` as run(a, b, c), three i32 parameters, over the imported memory "env"."memory". */
export function functionModule(b: Body): Uint8Array<ArrayBuffer> {
  const memoryImport = [...name('env'), ...name('memory'), 0x02, 0x00, 0x01];
  const header = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
  const bytes = [
    ...header,
    ...section(1, vec([[0x60, 0x03, 0x7f, 0x7f, 0x7f, 0x00]])),
    ...section(2, vec([memoryImport])),
    ...section(3, vec([[0x00]])),
    ...section(7, vec([[...name(KERNEL_EXPORT), 0x00, 0x00]])),
    ...section(10, vec([b.finish()])),
    ...nameSection(b.localNames()),
  ];
  return new Uint8Array(bytes);
}

/** The custom "name" section: the function's name and its locals' names. */
function nameSection(locals: readonly string[]): number[] {
  const functionNames = [0x01, ...sized(vec([[0x00, ...name(KERNEL_EXPORT)]]))];
  const localNames = [0x02, ...sized(vec([[0x00, ...vec(locals.map((local, k) => [...leb(k), ...name(local)]))]]))];
  return section(0, [...name('name'), ...functionNames, ...localNames]);
}

function sized(body: number[]): number[] {
  return [...leb(body.length), ...body];
}
