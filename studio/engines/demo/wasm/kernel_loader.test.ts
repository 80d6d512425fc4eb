import { describe, expect, it, vi } from 'vitest';
import { emitI420RowModule } from '../camera/yuv_simd';
import { YUV_MATRICES } from '../camera/yuv_script';
import { emitGradientModule } from '../stage/gradient_simd';
import { parseRamp } from '../stage/gradient_script';
import { loadKernel, simdSupported, takeRejectedKernels } from './kernel_loader';
import { SIMD } from './wasm_builder';
import { kernelText } from './wasm_text';

const memory = () => new WebAssembly.Memory({ initial: 1 });
const yuvModule = () => emitI420RowModule(YUV_MATRICES.bt601, 16, 64)!;

/** The module with its first `i32x4.mul` replaced by an opcode no engine knows. */
function broken(bytes: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  const copy = bytes.slice();
  for (let i = 0; i < copy.length - 1; i += 1) {
    if (copy[i] === 0xfd && copy[i + 1] === SIMD.i32x4Mul && copy[i + 2] === 0x01) {
      copy[i + 1] = 0xff;
      copy[i + 2] = 0x7f;
      return copy;
    }
  }
  throw new Error('no i32x4.mul in the module');
}

describe('kernel loader', () => {
  it('finds SIMD in this engine and loads an emitted kernel', () => {
    expect(simdSupported()).toBe(true);
    expect(loadKernel('YUV', yuvModule(), memory())).toBeTypeOf('function');
  });

  it('runs script (no kernel) where the emitter gave no module', () => {
    expect(loadKernel('YUV', null, memory())).toBeNull();
    expect(takeRejectedKernels()).toEqual([]);
  });

  it('reports an emitted module the engine refuses as a bug, with its text', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      expect(loadKernel('YUV', broken(yuvModule()), memory())).toBeNull();
      const [rejected, ...more] = takeRejectedKernels();
      expect(more).toEqual([]);
      expect(rejected.label).toBe('YUV');
      expect(rejected.text).toContain('local.get $luma');
      expect(logged).toHaveBeenCalledTimes(1);
      expect(String(logged.mock.calls[0][0])).toContain('The YUV kernel we emitted does not compile');
    } finally {
      logged.mockRestore();
    }
  });
});

describe('kernel text', () => {
  it('names the parameters and locals and shows each instruction with its operands', () => {
    const text = kernelText(yuvModule());
    expect(text.split('\n').slice(0, 3)).toEqual([
      '(func $run (param $luma i32) (param $out i32) (param $chroma i32)',
      '  (local $rowEnd i32)',
      '  (local $yBytes v128)',
    ]);
    expect(text).toContain('  local.get $luma\n  i32.const 16\n  i32.add\n  local.set $rowEnd');
    expect(text).toMatch(/\n {4}loop\n/);
    expect(text).toContain('v128.load64_zero offset=0 align=8');
    expect(text).toMatch(/v128\.const i32x4 0x000000ff 0x000000ff 0x000000ff 0x000000ff\n\s+local\.set \$k\d+/);
    expect(text).not.toContain('not an instruction the kernels use');
  });

  it('names the gradient kernel’s colour segments and parameters', () => {
    const ramp = parseRamp([
      [0, '#101820'],
      [0.5, '#406080'],
      [1, '#000000'],
    ])!;
    const text = kernelText(emitGradientModule(ramp, 64)!);
    for (const local of ['$dst', '$rows', '$params', '$segment0', '$segment1', '$invA']) expect(text).toContain(local);
  });

  it('carries the names in the module, for debuggers', () => {
    const module = new WebAssembly.Module(yuvModule());
    expect(WebAssembly.Module.customSections(module, 'name')).toHaveLength(1);
  });
});
