// The Decart realtime models the studio offers, with their nominal frame rates and frame sizes.
// They go to the client as custom model definitions, so ids that the client's own list lacks
// ("lucy-2.6", "lucy-vton-3.6") work, and ids outside this table fail before anything connects.

export type FrameRate = number | { ideal?: number; max?: number; exact?: number; min?: number };

export interface DecartModelDefinition {
  name: string;
  urlPath: string;
  fps: FrameRate;
  width: number;
  height: number;
}

const STREAM_PATH = '/v1/stream';
const LUCY: Omit<DecartModelDefinition, 'name'> = {
  urlPath: STREAM_PATH,
  fps: { ideal: 30, max: 30 },
  width: 1280,
  height: 720,
};
const RESTYLE: Omit<DecartModelDefinition, 'name'> = { ...LUCY, height: 704 };

const MODELS: Record<string, Omit<DecartModelDefinition, 'name'>> = {
  'lucy-2.1': LUCY,
  'lucy-2.5': LUCY,
  'lucy-2.6': LUCY,
  'lucy-vton-3.5': LUCY,
  'lucy-vton-3.6': LUCY,
  'lucy-latest': LUCY,
  'lucy-vton-latest': LUCY,
  'lucy-restyle-2': RESTYLE,
  'lucy-restyle-latest': RESTYLE,
};

/** The definition for a model id; fails with the client's own wording for an unknown id. */
export function decartModel(id: string): DecartModelDefinition {
  const model = Object.hasOwn(MODELS, id) ? MODELS[id] : undefined;
  if (!model) throw new Error(`Model ${id} not found`);
  return { name: id, ...model };
}

const FALLBACK_FPS = 25;

/** A fixed rate, or a range's ideal, else its maximum, exact or minimum value, else 25. */
export function nominalFps(fps: FrameRate): number {
  if (typeof fps === 'number') return fps;
  return fps.ideal ?? fps.max ?? fps.exact ?? fps.min ?? FALLBACK_FPS;
}

/** What the client's "stats" event carries that the studio reads; either part may be missing. */
export interface DecartStats {
  video?: { framesPerSecond?: number | null } | null;
  connection?: { currentRoundTripTime?: number | null } | null;
}

const DEFAULT_RTT_S = 0.04;
const LATENCY_FLOOR_MS = 12;

/**
 * The telemetry of one statistics report: the inbound rate, or the model's nominal rate when it is
 * missing or zero, and the round trip in whole milliseconds (40 ms when missing), never below 12.
 */
export function decartTelemetry(stats: DecartStats, model: DecartModelDefinition): { fps: number; latencyMs: number } {
  const measured = stats.video?.framesPerSecond;
  const fps = Math.round(typeof measured === 'number' && measured !== 0 ? measured : nominalFps(model.fps));
  const rtt = stats.connection?.currentRoundTripTime;
  const latency = Math.round((typeof rtt === 'number' ? rtt : DEFAULT_RTT_S) * 1000);
  return { fps, latencyMs: Math.max(LATENCY_FLOOR_MS, latency) };
}
