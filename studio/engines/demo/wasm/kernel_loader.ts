// The one way a demo kernel we emitted becomes a function: the engine's SIMD support is checked
// once, with the smallest module that uses a v128 instruction. Without SIMD the caller falls back to
// plain script. With SIMD, a module of ours that does not compile is a bug in its emitter, not a
// missing feature: it is logged with its text, counted (the unit tests fail on any), and the
// caller still falls back so the picture keeps coming.

import { KERNEL_EXPORT } from './wasm_builder';
import { kernelText } from './wasm_text';

/** run(a, b, c) of a kernel module: three byte addresses or counts, as each kernel documents. */
export type KernelRun = (a: number, b: number, c: number) => void;

// (module (func (result v128) v128.const i32x4 0 0 0 0))
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00,
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b,
]);

let simdSupport: boolean | undefined;

/** Whether this engine runs WebAssembly SIMD; decided on first use. */
export function simdSupported(): boolean {
  simdSupport ??= typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE);
  return simdSupport;
}

export interface RejectedKernel {
  label: string;
  message: string;
  text: string;
}

const rejected: RejectedKernel[] = [];

/** The emitted modules the engine refused since the last call, and forgets them (for the tests). */
export function takeRejectedKernels(): RejectedKernel[] {
  return rejected.splice(0);
}

/**
 * The kernel `bytes` over `memory`, or null to run plain script: no module (the emitter does not
 * handle this case), no SIMD in this engine, or (logged as a bug) a module the engine refused.
 */
export function loadKernel(
  label: string,
  bytes: Uint8Array<ArrayBuffer> | null,
  memory: WebAssembly.Memory,
): KernelRun | null {
  if (!bytes || !simdSupported()) return null;
  try {
    const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), { env: { memory } });
    return instance.exports[KERNEL_EXPORT] as KernelRun;
  } catch (error) {
    const entry = { label, message: error instanceof Error ? error.message : String(error), text: kernelText(bytes) };
    rejected.push(entry);
    console.error(`The ${label} kernel we emitted does not compile: ${entry.message}\n${entry.text}`);
    return null;
  }
}
