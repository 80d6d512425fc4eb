import { describe, expect, it } from 'vitest';
import { FrameRateSampler } from './rate_sampler';

describe('frame rate sampling', () => {
  it.each([
    ['60 Hz', 0, Array.from({ length: 60 }, (_, i) => (i + 1) * (1000 / 60)), [60]],
    ['uneven: 45 frames over 1.2 s', 0, [...Array.from({ length: 44 }, (_, i) => (i + 1) * 20), 1200], [38]],
    ['nothing before a second has passed', 500, [600, 900, 1499], []],
    ['two samples, each from the last', 0, [500, 1000, 1250, 1500, 2000], [2, 3]],
  ])('%s', (_, start, times, rates) => {
    const sampler = new FrameRateSampler();
    sampler.reset(start);
    expect(times.map((t) => sampler.frameDrawn(t)).filter((r) => r !== null)).toEqual(rates);
  });
});
