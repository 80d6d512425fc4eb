import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from './base64';
import { encodePhraseWav, encodePhraseWavBytes } from './phrase_wav';

const u32 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer).getUint32(at, true);
const u16 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer).getUint16(at, true);
const ascii = (bytes: Uint8Array, at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
const samplesOf = (bytes: Uint8Array) => Array.from(new Int16Array(bytes.buffer.slice(44)));

describe('encodePhraseWav rates and sizes', () => {
  it.each([
    // input samples, context rate, output samples, declared rate
    [4800, 48000, 2400, 24000],
    [4800, undefined, 2400, 24000],
    [4800, 0, 2400, 24000],
    [4410, 44100, 2400, 24000],
    [1600, 16000, 1600, 16000],
    [2205, 22050, 2205, 22050],
    [2400, 24000, 2400, 24000],
    [2500, 25000, 2500, 25000],
    [25001, 25001, 24000, 24000],
    [2400, 23999.6, 2400, 24000],
    [800, 8000, 800, 16000],
    [0, 48000, 1, 24000],
  ])('%i samples at %s Hz give %i samples at %i Hz', (n, rate, outSamples, outRate) => {
    const bytes = encodePhraseWavBytes([new Float32Array(n).fill(0.25)], rate);
    expect(bytes.length).toBe(44 + outSamples * 2);
    expect(u32(bytes, 4)).toBe(36 + outSamples * 2);
    expect(u32(bytes, 24)).toBe(outRate);
    expect(u32(bytes, 28)).toBe(outRate * 2);
    expect(u32(bytes, 40)).toBe(outSamples * 2);
  });

  it('writes the worked 48 kHz example byte for byte in its header', () => {
    const bytes = encodePhraseWavBytes([new Float32Array(2400), new Float32Array(2400)], 48000);
    expect(bytes.length).toBe(4844);
    expect([ascii(bytes, 0), u32(bytes, 4), ascii(bytes, 8), ascii(bytes, 12)]).toEqual(['RIFF', 4836, 'WAVE', 'fmt ']);
    expect([u32(bytes, 16), u16(bytes, 20), u16(bytes, 22), u32(bytes, 24), u32(bytes, 28)]).toEqual([
      16, 1, 1, 24000, 48000,
    ]);
    expect([u16(bytes, 32), u16(bytes, 34), ascii(bytes, 36), u32(bytes, 40)]).toEqual([2, 16, 'data', 4800]);
  });

  it('passes 16 kHz through with a byte rate of 32000', () => {
    const bytes = encodePhraseWavBytes([new Float32Array(320)], 16000);
    expect([u32(bytes, 24), u32(bytes, 28)]).toEqual([16000, 32000]);
  });

  it('returns an audio/wav blob of the encoded bytes', async () => {
    const blob = encodePhraseWav([new Float32Array(4800)], 48000);
    expect(blob.type).toBe('audio/wav');
    expect(blob.size).toBe(4844);
  });
});

describe('encodePhraseWav samples', () => {
  it.each([
    [1.0, 32767],
    [-1.0, -32768],
    [1.7, 32767],
    [-1.7, -32768],
    [0.5, 16383],
    [-0.5, -16384],
    [-0.00001, 0],
    [0.00004, 1],
    [0, 0],
    [Number.NaN, 0],
  ])('sample %f becomes %i', (sample, pcm) => {
    expect(samplesOf(encodePhraseWavBytes([[sample]], 16000))).toEqual([pcm]);
  });

  it('concatenates chunks in order', () => {
    const pcm = samplesOf(encodePhraseWavBytes([[0.5, -0.5], [1], [-1, 0]], 16000));
    expect(pcm).toEqual([16383, -16384, 32767, -32768, 0]);
  });

  // Linear interpolation of a straight line is the line itself, so every output sample is known.
  it.each([48000, 44100, 32000, 96000])('resamples a ramp at %i Hz to the same ramp at 24 kHz', (rate) => {
    const n = 4096;
    const slope = 0.9 / n;
    const ramp = Float32Array.from({ length: n }, (_, i) => i * slope);
    const half = n / 2;
    const pcm = samplesOf(encodePhraseWavBytes([ramp.subarray(0, half), ramp.subarray(half)], rate));
    const ratio = rate / 24000;
    expect(pcm.length).toBe(Math.floor(n / ratio));
    pcm.forEach((value, k) => {
      const x = Math.min(k * ratio, n - 1);
      expect(Math.abs(value - x * slope * 32767)).toBeLessThanOrEqual(1.0001);
    });
  });

  it('takes every second sample at 48 kHz', () => {
    const input = Float32Array.from({ length: 64 }, (_, i) => Math.sin(i) * 0.8);
    const pcm = samplesOf(encodePhraseWavBytes([input], 48000));
    const expected = Array.from({ length: 32 }, (_, k) =>
      Math.trunc(input[2 * k] * (input[2 * k] < 0 ? 32768 : 32767)),
    );
    expect(pcm).toEqual(expected);
  });
});

describe('bytesToBase64', () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 65536, 100001])('encodes %i bytes as standard padded base64', (size) => {
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 7919 + (i >> 8)) & 0xff);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});
