// The Eden session's data-channel protocol and the fal engine's telemetry arithmetic, as pure
// functions: what a received message means, and the numbers shown for a frame or a report.

export type EdenControl =
  | { type: 'configure'; prompt: string; image_url?: string; enable_prompt_expansion: false }
  | { type: 'prompt'; prompt: string }
  | { type: 'reset'; prompt: string; image_url?: string | null }
  | { type: 'ping'; ts: number }
  | { type: 'stop' };

export type EdenReceived =
  | { kind: 'stats'; fps: number; latencyMs: number }
  | { kind: 'error'; message: string }
  | { kind: 'stream_exhausted' }
  | { kind: 'ignored' };

/** Latency reported for a "stats" message without `latency_ms`. */
export const EDEN_STATS_DEFAULT_LATENCY_MS = 65;

const roundTo1 = (value: number) => Math.round(value * 10) / 10;
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** One text frame from the data channel; anything unparseable or unknown is ignored. */
export function parseEdenMessage(text: string): EdenReceived {
  let message: unknown;
  try {
    message = JSON.parse(text);
  } catch {
    return { kind: 'ignored' };
  }
  if (typeof message !== 'object' || message === null) return { kind: 'ignored' };
  const fields = message as Record<string, unknown>;
  switch (fields.type) {
    case 'stats':
      if (!isNumber(fields.generation_fps)) return { kind: 'ignored' };
      return {
        kind: 'stats',
        fps: roundTo1(fields.generation_fps),
        latencyMs: isNumber(fields.latency_ms) ? Math.round(fields.latency_ms) : EDEN_STATS_DEFAULT_LATENCY_MS,
      };
    case 'error':
      return typeof fields.error === 'string' && fields.error
        ? { kind: 'error', message: `Eden Live: ${fields.error}` }
        : { kind: 'ignored' };
    case 'stream_exhausted':
      return { kind: 'stream_exhausted' };
    default:
      return { kind: 'ignored' };
  }
}

const FIRST_MEDIA_MIN_MS = 45;
const FIRST_MEDIA_MAX_MS = 120;

/** The latency shown when generated video arrives: the time since the session opened, kept to 45–120 ms. */
export function edenMediaLatency(elapsedMs: number): number {
  return Math.min(FIRST_MEDIA_MAX_MS, Math.max(FIRST_MEDIA_MIN_MS, Math.round(elapsedMs)));
}

const FLUX_MIN_LATENCY_MS = 40;
const FLUX_FRAME_FLOOR_MS = 120;

/** A Flux result's telemetry from the time since its frame was sent; the rate never drops below 1. */
export function fluxTelemetry(elapsedMs: number): { fps: number; latencyMs: number } {
  const latencyMs = Math.max(FLUX_MIN_LATENCY_MS, Math.round(elapsedMs));
  const fps = Math.max(1, roundTo1(1000 / Math.max(FLUX_FRAME_FLOOR_MS, latencyMs)));
  return { fps, latencyMs };
}
