import { describe, expect, it } from 'vitest';
import samples from './canvas_filter_samples.json';
import { filterPixel, parseFilterList } from './filter_functions';

// Reference values recorded from Chromium's own 2D canvas filter (software rendering) by
// bench/interface/demo/capture_filter_samples.mjs: the same colours under the studio's looks and
// under single functions. Nearly every channel must match exactly: a rounding in place of a
// truncation, a missing clamp or a wrong coefficient shows up as a drop in exact matches.
describe(`filter functions against ${samples.browser}`, () => {
  it.each(samples.samples.map((s) => [s.filter, s.output] as const))('%s', (filter, output) => {
    const stages = parseFilterList(filter)!;
    let exact = 0;
    let worst = 0;
    samples.input.forEach((rgb, i) => {
      const ours = filterPixel(stages, rgb as [number, number, number]);
      ours.forEach((v, c) => {
        const d = Math.abs(v - output[i][c]);
        if (d === 0) exact += 1;
        worst = Math.max(worst, d);
      });
    });
    expect(worst).toBeLessThanOrEqual(1);
    expect(exact / (samples.input.length * 3)).toBeGreaterThanOrEqual(0.98);
  });
});
