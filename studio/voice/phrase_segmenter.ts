// Cuts a stream of microphone blocks into phrases with an energy threshold. Pure: it is fed blocks
// and the time each was handled, and answers the blocks of a phrase when one closes.

export const PHRASE_BLOCK_FRAMES = 2048;
/** A block is voiced when its RMS is strictly greater than this. */
export const VOICE_THRESHOLD = 0.0085;
export const END_SILENCE_MS = 220;
export const MIN_PHRASE_MS = 160;
export const LONGEST_PHRASE_MS = 2800;
const PRE_ROLL_SECONDS = 0.35;
const MIN_PRE_ROLL_BLOCKS = 4;

/** Quiet blocks kept before a phrase: about 350 ms, never fewer than 4 blocks. */
export function preRollLength(sampleRate: number): number {
  return Math.max(MIN_PRE_ROLL_BLOCKS, Math.ceil((sampleRate * PRE_ROLL_SECONDS) / PHRASE_BLOCK_FRAMES));
}

export class PhraseSegmenter {
  private preRoll: Float32Array[] = [];
  private speech: Float32Array[] = [];
  private speaking = false;
  private speechStartedAt = 0;
  private lastVoiceAt = 0;

  constructor(readonly preRollBlocks: number) {}

  get isSpeaking(): boolean {
    return this.speaking;
  }

  get preRollCount(): number {
    return this.preRoll.length;
  }

  get phraseBlockCount(): number {
    return this.speech.length;
  }

  /**
   * Takes one block (copied, since the platform reuses its buffer) handled at `now` (monotonic ms).
   * Answers the blocks of the phrase this block closes, or null. A closed phrase may be empty when
   * its blocks were cleared while it was in progress.
   */
  push(samples: Float32Array, now: number): Float32Array[] | null {
    const n = samples.length;
    const block = new Float32Array(n);
    let sum = 0;
    for (let i = 0; i < n; i++) {
      const value = samples[i];
      block[i] = value;
      sum += value * value;
    }
    const voiced = n > 0 && Math.sqrt(sum / n) > VOICE_THRESHOLD;
    if (voiced) {
      this.lastVoiceAt = now;
      if (!this.speaking) {
        this.speaking = true;
        this.speechStartedAt = now;
        this.preRoll.push(block);
        this.speech = this.preRoll;
        this.preRoll = [];
        return null;
      }
    }
    if (this.speaking) {
      this.speech.push(block);
      const sinceStart = now - this.speechStartedAt;
      const ended = now - this.lastVoiceAt >= END_SILENCE_MS && sinceStart >= MIN_PHRASE_MS;
      return ended || sinceStart >= LONGEST_PHRASE_MS ? this.closePhrase() : null;
    }
    this.preRoll.push(block);
    while (this.preRoll.length > this.preRollBlocks) this.preRoll.shift();
    return null;
  }

  private closePhrase(): Float32Array[] {
    const blocks = this.speech;
    this.speech = [];
    this.speaking = false;
    return blocks;
  }

  /** Drops the phrase in progress and the pre-roll (playback started on the speakers). */
  dropPhrase(): void {
    this.speaking = false;
    this.clearBuffers();
  }

  /** Empties both block lists but keeps a phrase in progress going, with no blocks. */
  clearBuffers(): void {
    this.preRoll = [];
    this.speech = [];
  }
}
