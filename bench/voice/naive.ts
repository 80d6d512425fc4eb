// The straightforward way to write the phrase block handler and the WAV encoder, kept as the
// baseline the real ones are measured against: arrays instead of typed arrays, a copy and a
// separate pass for the RMS, a rebuilt pre-roll per block, a DataView write per sample.

const THRESHOLD = 0.0085;

export function naiveEncodeWav(chunks: ArrayLike<number>[], sampleRate: number): Uint8Array {
  const input: number[] = [];
  for (const chunk of chunks) for (let i = 0; i < chunk.length; i++) input.push(chunk[i]);
  const inRate = Math.max(16000, Math.round(sampleRate || 48000));
  let samples = input;
  let rate = inRate;
  if (inRate > 25000) {
    const ratio = inRate / 24000;
    const length = Math.max(1, Math.floor(input.length / ratio));
    samples = [];
    for (let k = 0; k < length; k++) {
      const x = k * ratio;
      const i = Math.floor(x);
      const a = input[i] ?? 0;
      const b = input[Math.min(input.length - 1, i + 1)] ?? 0;
      samples.push(a + (b - a) * (x - i));
    }
    rate = 24000;
  }
  const view = new DataView(new ArrayBuffer(44 + samples.length * 2));
  const text = (at: number, value: string) => [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  samples.forEach((sample, k) => {
    const s = Math.max(-1, Math.min(1, sample));
    view.setInt16(44 + k * 2, Math.trunc(s < 0 ? s * 32768 : s * 32767) || 0, true);
  });
  return new Uint8Array(view.buffer);
}

export class NaivePhraseHandler {
  private preRoll: number[][] = [];
  private speech: number[][] = [];
  private speaking = false;
  private startedAt = 0;
  private lastVoiceAt = 0;

  constructor(
    private readonly preRollBlocks: number,
    private readonly sampleRate: number,
    private readonly onPhrase: (clip: Uint8Array) => void,
  ) {}

  handle(buffer: Float32Array, now: number): void {
    const block = Array.from(buffer);
    const rms = Math.sqrt(block.reduce((sum, v) => sum + v * v, 0) / block.length);
    if (rms > THRESHOLD) {
      this.lastVoiceAt = now;
      if (!this.speaking) {
        this.speaking = true;
        this.startedAt = now;
        this.speech = [...this.preRoll, block];
        this.preRoll = [];
        return;
      }
    }
    if (this.speaking) {
      this.speech = [...this.speech, block];
      const ended = now - this.lastVoiceAt >= 220 && now - this.startedAt >= 160;
      if (ended || now - this.startedAt >= 2800) {
        const clip = naiveEncodeWav(this.speech, this.sampleRate);
        this.speech = [];
        this.speaking = false;
        if (clip.length > 3600) this.onPhrase(clip);
      }
      return;
    }
    this.preRoll = [...this.preRoll, block].slice(-this.preRollBlocks);
  }
}
