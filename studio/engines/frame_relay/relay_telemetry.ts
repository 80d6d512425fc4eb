// The frame relay's telemetry: the arrival rate over a 1.5 s window, to one decimal and between 1
// and 30, and the time since the last frame went up.

export const RATE_WINDOW_MS = 1500;

/** Adds an arrival at `now`, drops those older than the window, and returns the rate they show. */
export function recordArrival(times: number[], now: number): number {
  times.push(now);
  while (times.length > 0 && now - times[0] > RATE_WINDOW_MS) times.shift();
  const perSecond = Math.round((times.length / (RATE_WINDOW_MS / 1000)) * 10) / 10;
  return Math.min(30, Math.max(1, perSecond));
}

/** Milliseconds since the last frame was sent (at least 15), or 35 before any was sent. */
export function relayLatency(now: number, frameSentAt: number | null): number {
  return frameSentAt === null ? 35 : Math.max(15, Math.round(now - frameSentAt));
}
