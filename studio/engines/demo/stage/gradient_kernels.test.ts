import { describe, expect, it } from 'vitest';
import samples from './stage_gradient_samples.json';
import { conicalGeometry, parseRamp, type Circles } from './gradient_script';
import { GradientPainter, type PainterKind } from './gradient_painter';
import { emitGradientModule } from './gradient_simd';
import { kernelText } from '../wasm/wasm_text';
import { stageGradient } from './stage_drawing';

type Frame = (typeof samples.frames)[number];

/** The points the recorder sampled: a grid, then a run across the inner circle. */
function points({ run }: Frame): [number, number][] {
  const list: [number, number][] = [];
  const { from, step } = samples.grid;
  for (let y = from; y < samples.height; y += step) for (let x = from; x < samples.width; x += step) list.push([x, y]);
  for (let x = run.from; x <= run.to; x += run.step) list.push([x, run.y]);
  return list;
}

function painter(kind: PainterKind): GradientPainter {
  const p = GradientPainter.create(samples.width, samples.height, samples.stops as [number, string][], {
    simd: kind === 'simd',
  })!;
  expect(p.kind).toBe(kind);
  return p;
}

// Reference bytes recorded from the canvas's own gradient (Chromium 102 in the desktop host and
// headless Chromium) by bench/interface/demo/capture_stage_samples.mjs. A wrong root, a missing
// pad, interpolation in the wrong space or a missing dither shows up as a drop in exact matches.
describe.each(samples.recorded.map((r) => [r.browser, r.rgb] as const))('gradient against %s', (_, rgb) => {
  it.each(['simd', 'script'] as const)('the %s painter gives the canvas bytes at every sampled point', (kind) => {
    const p = painter(kind);
    const ramp = parseRamp(samples.stops as [number, string][])!;
    const text = kind === 'simd' ? kernelText(emitGradientModule(ramp, samples.width)!) : '';
    let exact = 0;
    let worst = 0;
    let count = 0;
    samples.frames.forEach((frame, f) => {
      expect(p.paint(frame.circles as unknown as Circles)).toBe(true);
      points(frame).forEach(([x, y], i) => {
        for (let c = 0; c < 3; c += 1) {
          const d = Math.abs(p.pixels[(y * samples.width + x) * 4 + c] - parseInt(rgb[f].substr(i * 6 + c * 2, 2), 16));
          if (d === 0) exact += 1;
          worst = Math.max(worst, d);
          count += 1;
        }
        expect(p.pixels[(y * samples.width + x) * 4 + 3]).toBe(255);
      });
    });
    expect(worst, text).toBeLessThanOrEqual(1);
    expect(exact / count, text).toBeGreaterThanOrEqual(0.995);
  });
});

describe('gradient set-up', () => {
  it('the stage draws the recorded geometry at the recorded times', () => {
    for (const frame of samples.frames.filter((f) => f.s !== null)) {
      const { circles, stops } = stageGradient(samples.width, samples.height, frame.s);
      circles.forEach((v, i) => expect(v).toBeCloseTo(frame.circles[i], 9));
      expect(stops).toEqual(samples.stops);
    }
  });

  it.each([
    ['first circle reaching outside the second', [0, 0, 40, 30, 0, 60]],
    ['concentric equal circles', [10, 10, 20, 10, 10, 20]],
    ['second circle inside the first', [0, 0, 100, 5, 0, 20]],
    ['negative radius', [0, 0, -1, 0, 0, 50]],
  ])('refuses %s (the canvas draws those)', (_, circles) => {
    expect(conicalGeometry(circles as unknown as Circles)).toBeNull();
    const p = GradientPainter.create(16, 2, samples.stops as [number, string][])!;
    expect(p.paint(circles as unknown as Circles)).toBe(false);
  });

  it.each([
    [
      'a colour with alpha',
      [
        [0, 'rgba(0,0,0,0.5)'],
        [1, '#000000'],
      ],
    ],
    [
      'repeated offsets',
      [
        [0, '#000000'],
        [0.5, '#ffffff'],
        [0.5, '#000000'],
      ],
    ],
    ['a single stop', [[0, '#000000']]],
  ])('refuses stops with %s', (_, stops) => {
    expect(parseRamp(stops as [number, string][])).toBeNull();
  });

  it('paints rows that are not whole SIMD steps in script', () => {
    const ramp = parseRamp(samples.stops as [number, string][])!;
    expect(emitGradientModule(ramp, 1270)).toBeNull();
    expect(GradientPainter.create(1270, 4, samples.stops as [number, string][])!.kind).toBe('script');
  });
});
