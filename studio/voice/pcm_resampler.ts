// Turns microphone blocks at the audio context's rate into 16 kHz 16-bit samples for the studio
// server's recogniser. Each output sample is the mean of the input samples it covers (a box
// filter one output period wide), which keeps the tones above 8 kHz from folding into speech; the
// position carries over from block to block, so block sizes never change the result.

export const RECOGNITION_SAMPLE_RATE = 16000;

export class PcmResampler {
  private readonly inputRate: number;
  // Input samples taken so far, the output samples made, and where the next output sample ends;
  // the boundaries come from whole numbers, so they fall alike however the blocks are cut.
  private taken = 0;
  private made = 0;
  private boundary: number;
  private sum = 0;
  private count = 0;

  constructor(inputRate: number) {
    if (!(inputRate >= RECOGNITION_SAMPLE_RATE)) throw new Error(`Cannot record speech at ${inputRate} Hz`);
    this.inputRate = inputRate;
    this.boundary = this.end(0);
  }

  private end(output: number): number {
    return Math.floor(((output + 1) * this.inputRate) / RECOGNITION_SAMPLE_RATE);
  }

  /** The 16 kHz samples this block completes. */
  push(block: Float32Array): Int16Array {
    const out = new Int16Array(Math.ceil((block.length * RECOGNITION_SAMPLE_RATE) / this.inputRate) + 1);
    let written = 0;
    for (let i = 0; i < block.length; i++) {
      this.sum += block[i] ?? 0;
      this.count += 1;
      this.taken += 1;
      if (this.taken >= this.boundary) {
        const mean = this.sum / this.count;
        out[written++] = Math.max(-32768, Math.min(32767, Math.round(mean * 32767)));
        this.sum = 0;
        this.count = 0;
        this.made += 1;
        this.boundary = this.end(this.made);
      }
    }
    return out.subarray(0, written);
  }
}
