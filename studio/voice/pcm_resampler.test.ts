import { describe, expect, it } from 'vitest';

import { PcmResampler } from './pcm_resampler';

function sine(rate: number, seconds: number, hz: number, amplitude = 0.5): Float32Array {
  const out = new Float32Array(Math.round(rate * seconds));
  for (let i = 0; i < out.length; i++) out[i] = amplitude * Math.sin((2 * Math.PI * hz * i) / rate);
  return out;
}

function resampleIn(rate: number, signal: Float32Array, block: number): number[] {
  const resampler = new PcmResampler(rate);
  const out: number[] = [];
  for (let at = 0; at < signal.length; at += block) out.push(...resampler.push(signal.subarray(at, at + block)));
  return out;
}

function rms(samples: number[]): number {
  return Math.sqrt(samples.reduce((sum, s) => sum + s * s, 0) / samples.length) / 32767;
}

describe('PcmResampler', () => {
  it.each([48000, 44100, 16000, 22050])('gives one second of 16 kHz samples for a second at %i Hz', (rate) => {
    const out = resampleIn(rate, sine(rate, 1, 300), 2048);
    expect(Math.abs(out.length - 16000)).toBeLessThanOrEqual(1);
    // A speech-band tone keeps its level.
    expect(rms(out)).toBeCloseTo(0.5 / Math.SQRT2, 1);
  });

  it('gives the same samples whatever the block size', () => {
    const signal = sine(44100, 0.5, 440);
    const whole = resampleIn(44100, signal, signal.length);
    for (const block of [1, 7, 128, 2048, 4095]) expect(resampleIn(44100, signal, block)).toEqual(whole);
  });

  it('keeps a tone above 8 kHz from folding into the speech band', () => {
    // Plain decimation would turn 15 kHz at 48 kHz into a loud 1 kHz tone.
    expect(rms(resampleIn(48000, sine(48000, 1, 15000), 2048))).toBeLessThan(0.05);
  });

  it('clamps full-scale input and refuses rates below 16 kHz', () => {
    const out = resampleIn(48000, new Float32Array(4800).fill(1.5), 2048);
    expect(Math.max(...out)).toBe(32767);
    expect(() => new PcmResampler(8000)).toThrow(/8000 Hz/);
  });
});
