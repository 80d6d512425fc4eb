// The phrase clip sent for speech-to-speech conversion: mono 16-bit PCM WAV, resampled to 24 kHz
// when the capture ran faster than 25 kHz so a phrase stays near 48000 bytes per second.

export const WAV_HEADER_BYTES = 44;
export const PHRASE_TARGET_RATE = 24000;
/** Input rates above this are resampled; 16000, 22050 and 24000 Hz pass through. */
export const RESAMPLE_ABOVE_RATE = PHRASE_TARGET_RATE + 1000;
const MIN_INPUT_RATE = 16000;
const ASSUMED_RATE = 48000;

export type SampleChunk = ArrayLike<number>;

/** The rate the samples are taken to have: at least 16000, and 48000 when absent or zero. */
export function phraseInputRate(sampleRate: number | null | undefined): number {
  const rate = sampleRate && Number.isFinite(sampleRate) ? Math.round(sampleRate) : ASSUMED_RATE;
  return Math.max(MIN_INPUT_RATE, rate || ASSUMED_RATE);
}

function concatChunks(chunks: readonly SampleChunk[]): Float32Array {
  let total = 0;
  for (const chunk of chunks) total += chunk.length;
  const joined = new Float32Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    joined.set(chunk, offset);
    offset += chunk.length;
  }
  return joined;
}

const littleEndianHost = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** Number of samples the clip will hold for n input samples at the given input rate. */
export function phraseOutputLength(n: number, inputRate: number): number {
  if (inputRate <= RESAMPLE_ABOVE_RATE) return n;
  return Math.max(1, Math.floor(n / (inputRate / PHRASE_TARGET_RATE)));
}

// One fused pass: linear interpolation (when resampling) and 16-bit conversion straight into the
// output, so no intermediate float array is made. x is computed as k × ratio for every k, not by
// accumulation, so the positions never drift.
function writePcm(input: Float32Array, inputRate: number, out: Int16Array): void {
  const n = input.length;
  if (inputRate <= RESAMPLE_ABOVE_RATE) {
    for (let k = 0; k < n; k++) out[k] = pcmOf(input[k]);
    return;
  }
  const ratio = inputRate / PHRASE_TARGET_RATE;
  const last = n - 1;
  for (let k = 0; k < out.length; k++) {
    const x = k * ratio;
    const i = Math.floor(x);
    const a = input[i] ?? 0;
    const b = input[i + 1 < last ? i + 1 : last] ?? 0;
    out[k] = pcmOf(a + (b - a) * (x - i));
  }
}

// Clamp to −1..1 and scale negatives by 32768, the rest by 32767; the Int16Array store then
// truncates toward zero (NaN becomes 0).
function pcmOf(sample: number): number {
  const clamped = sample < -1 ? -1 : sample > 1 ? 1 : sample;
  return clamped < 0 ? clamped * 32768 : clamped * 32767;
}

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

function writeHeader(view: DataView, rate: number, dataBytes: number): void {
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  writeAscii(view, 8, 'WAVE');
  writeAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, 'data');
  view.setUint32(40, dataBytes, true);
}

/** The WAV file's bytes for the concatenated chunks. */
export function encodePhraseWavBytes(chunks: readonly SampleChunk[], sampleRate?: number | null): Uint8Array {
  const input = concatChunks(chunks);
  const inputRate = phraseInputRate(sampleRate);
  const outRate = inputRate > RESAMPLE_ABOVE_RATE ? PHRASE_TARGET_RATE : inputRate;
  const samples = phraseOutputLength(input.length, inputRate);
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES + samples * 2);
  const view = new DataView(buffer);
  writeHeader(view, outRate, samples * 2);
  if (littleEndianHost) {
    writePcm(input, inputRate, new Int16Array(buffer, WAV_HEADER_BYTES, samples));
  } else {
    const scratch = new Int16Array(samples);
    writePcm(input, inputRate, scratch);
    for (let k = 0; k < samples; k++) view.setInt16(WAV_HEADER_BYTES + k * 2, scratch[k], true);
  }
  return new Uint8Array(buffer);
}

/** The phrase clip as an "audio/wav" blob. */
export function encodePhraseWav(chunks: readonly SampleChunk[], sampleRate?: number | null): Blob {
  return new Blob([encodePhraseWavBytes(chunks, sampleRate) as BlobPart], { type: 'audio/wav' });
}
