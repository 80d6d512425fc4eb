// The fast path's flow control and telemetry arithmetic, apart from any socket or canvas. The
// sender's backlog is bounded three ways (one encoding at a time, at most 12 frames without an
// answer, nothing while the socket holds more than 256000 bytes) and its pace by a 28 ms spacing,
// so a slow worker or link makes the studio send less instead of queueing seconds of video.

export const MAX_UNANSWERED = 12;
export const MAX_BUFFERED_BYTES = 256_000;
export const MIN_SPACING_MS = 28;
const RATE_WINDOW_MS = 1000;
const MIN_LATENCY_MS = 10;

export class FastPathFlow {
  encoding = false;
  unanswered = 0;
  private lastCaptureAt = -Infinity;
  private readonly sendTimes: number[] = [];
  private readonly arrivals: number[] = [];

  /** Whether the backlog and the spacing allow capturing a frame now. */
  mayCapture(now: number, bufferedAmount: number): boolean {
    return (
      !this.encoding &&
      this.unanswered < MAX_UNANSWERED &&
      bufferedAmount <= MAX_BUFFERED_BYTES &&
      now - this.lastCaptureAt >= MIN_SPACING_MS
    );
  }

  captureStarted(now: number): void {
    this.encoding = true;
    this.lastCaptureAt = now;
  }

  /** The encoding finished; `sentAt` is when its bytes went out, or null when they could not be sent. */
  encoded(sentAt: number | null): void {
    this.encoding = false;
    if (sentAt === null) return;
    this.unanswered += 1;
    this.sendTimes.push(sentAt);
  }

  /** Any message from the worker answers the oldest frame; returns the latency it shows. */
  answered(now: number): number {
    this.unanswered = Math.max(0, this.unanswered - 1);
    const sentAt = this.sendTimes.shift() ?? now;
    this.arrivals.push(now);
    while (this.arrivals.length > 0 && now - this.arrivals[0] > RATE_WINDOW_MS) this.arrivals.shift();
    return Math.max(MIN_LATENCY_MS, Math.round(now - sentAt));
  }

  /** Messages that arrived within the last second. */
  framesPerSecond(): number {
    return this.arrivals.length;
  }
}
