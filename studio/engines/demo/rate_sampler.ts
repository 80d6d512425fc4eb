// Counts drawn frames between display-refresh timestamps and yields the drawing rate about once a
// second, as a whole number.

export class FrameRateSampler {
  private frames = 0;
  private lastSample = 0;

  /** Starts a new count at time `now` (milliseconds, the refresh callbacks' clock). */
  reset(now: number): void {
    this.frames = 0;
    this.lastSample = now;
  }

  /** Counts one frame drawn at refresh time `t`; returns the rate when a second has passed. */
  frameDrawn(t: number): number | null {
    this.frames += 1;
    const elapsed = t - this.lastSample;
    if (elapsed < 1000) return null;
    const rate = Math.round((this.frames * 1000) / elapsed);
    this.frames = 0;
    this.lastSample = t;
    return rate;
  }
}
