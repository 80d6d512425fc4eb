import { describe, expect, it } from 'vitest';
import { compileLook, runLook, type PixelOrder } from './look_script';
import { contrastStage, filterPixel, parseFilterList, type FilterStage } from './filter_functions';
import { emitLookModule, tableLine } from './look_simd';
import { loadKernel } from '../wasm/kernel_loader';
import { kernelText } from '../wasm/wasm_text';
import { blendTint, parseTint, type Tint } from './tint';

// Every look of the studio's catalogue, with its tint.
const LOOKS: [string, string][] = [
  ['contrast(1.06) saturate(1.08)', 'transparent'],
  ['contrast(1.04) saturate(1.04)', 'rgba(10, 132, 255, 0.04)'],
  ['contrast(1.08) saturate(1.14)', 'rgba(245, 158, 11, 0.05)'],
  ['contrast(1.25) saturate(1.45) hue-rotate(-16deg)', 'rgba(236, 72, 153, 0.15)'],
  ['contrast(1.3) saturate(1.45) brightness(1.04)', 'rgba(56, 189, 248, 0.12)'],
  ['contrast(1.1) saturate(1.32) brightness(1.06)', 'rgba(48, 209, 88, 0.09)'],
  ['grayscale(1) contrast(1.34) brightness(1.02)', 'rgba(255, 255, 255, 0.03)'],
  ['contrast(1.12) saturate(1.22) sepia(0.24)', 'rgba(245, 158, 11, 0.14)'],
  ['contrast(1.22) saturate(1.4) hue-rotate(155deg) brightness(1.08)', 'rgba(10, 132, 255, 0.2)'],
  ['none', 'transparent'],
  ['saturate(2) saturate(0.5) invert(0.3) sepia(1)', '#00ff0080'],
];

/** Deterministic pixels: every grey level, the corners of the colour cube, then pseudo-random. */
function samplePixels(count: number): Int32Array {
  const px = new Int32Array(count);
  let seed = 12345;
  for (let i = 0; i < count; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) | 0;
    const rgb =
      i < 256
        ? i * 0x010101
        : i < 264
          ? [0, 0xff, 0xff00, 0xffff, 0xff0000, 0xff00ff, 0xffff00, 0xffffff][i - 256]
          : seed >>> 8;
    px[i] = rgb | -16777216;
  }
  return px;
}

/** The reference: each pixel through the stages one at a time, then the tint. */
function reference(stages: FilterStage[], tint: Tint | null, px: number): number[] {
  const [r, g, b] = filterPixel(stages, [px & 255, (px >> 8) & 255, (px >> 16) & 255]);
  if (!tint || tint.a === 0) return [r, g, b];
  return [blendTint(r, tint.r, tint.a), blendTint(g, tint.g, tint.a), blendTint(b, tint.b, tint.a)];
}

function worstDifference(stages: FilterStage[], tint: Tint | null, src: Int32Array, out: Int32Array): number {
  let worst = 0;
  for (let i = 0; i < src.length; i += 1) {
    const want = reference(stages, tint, src[i]);
    [out[i] & 255, (out[i] >> 8) & 255, (out[i] >> 16) & 255].forEach(
      (v, c) => (worst = Math.max(worst, Math.abs(v - want[c]))),
    );
    if (out[i] >>> 24 !== 255) return Infinity;
  }
  return worst;
}

function toBgrx(src: Int32Array): Int32Array {
  return src.map((p) => (p & 0xff00ff00) | ((p & 255) << 16) | ((p >> 16) & 255));
}

/** The SIMD kernel's output, and its text for the failure message. */
function runSimd(stages: FilterStage[], tint: Tint | null, src: Int32Array, order: PixelOrder) {
  const bytes = emitLookModule(stages, tint, order);
  expect(bytes).not.toBeNull();
  const memory = new WebAssembly.Memory({ initial: Math.ceil((src.length * 4 + 16) / 65536) });
  new Int32Array(memory.buffer).set(src);
  loadKernel('look', bytes, memory)!(0, 0, src.length);
  return { out: new Int32Array(memory.buffer, 0, src.length).slice(), text: kernelText(bytes!) };
}

const PIXELS = samplePixels(20_000);

describe.each(LOOKS)('%s with tint %s', (filter, tintText) => {
  const stages = parseFilterList(filter)!;
  const tint = parseTint(tintText);

  it('script kernel matches the reference', () => {
    const out = new Int32Array(PIXELS.length);
    runLook(compileLook(stages, tint), PIXELS, out);
    expect(worstDifference(stages, tint, PIXELS, out)).toBeLessThanOrEqual(1);
  });

  it.each(['rgbx', 'bgrx'] as const)('SIMD kernel on %s input matches the reference', (order) => {
    const { out, text } = runSimd(stages, tint, order === 'rgbx' ? PIXELS : toBgrx(PIXELS), order);
    expect(worstDifference(stages, tint, PIXELS, out), text).toBeLessThanOrEqual(1);
  });
});

describe('byte tables in single precision', () => {
  it.each([1.04, 1.06, 1.08, 1.1, 1.12, 1.22, 1.25, 1.3, 1.34, 0.5, 2])(
    'contrast(%s) is reproduced at every level',
    (amount) => {
      const stage = contrastStage(amount);
      const line = tableLine(stage)!;
      const f = Math.fround;
      for (let level = 0; level < 256; level += 1) {
        const value = Math.trunc(Math.min(Math.max(f(f(line.slope * level) + line.offset), 0), 255));
        const fixed = value + line.fixes.filter((fix) => fix.level === level).reduce((sum, fix) => sum + fix.delta, 0);
        expect(fixed).toBe(stage.table[level]);
      }
    },
  );

  it('corrects the levels where double and single precision truncate differently', () => {
    // 1.08 × 15 − 10.2 is 6 exactly, but 5.999999999999995 in double precision: the table says 5.
    const stage = contrastStage(1.08);
    expect(stage.table[15]).toBe(5);
    expect(tableLine(stage)!.fixes).toContainEqual({ level: 15, delta: -1 });
  });
});
