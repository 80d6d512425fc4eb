// The cloud branches of Go Live: which one runs for the ProviderAvailability record, and how each
// connects its engine and turns the engine's reports into state and notifications.

import type { ProviderAvailability } from '../backend/provider_availability';
import { activeVoiceLabel, avatarSourceFor, backgroundImage, backgroundPrompt } from './derived';
import type { LiveEngineCallbacks } from './engine_slots';
import type { LiveContext } from './live_context';
import type { LiveTelemetry } from './studio_state';

export const ENGINE_OFFLINE_MESSAGE = 'Live video engine is currently offline.';
/** With no vendor configured at all: the same words, and where a key goes. */
export const NO_VIDEO_VENDOR_MESSAGE = `${ENGINE_OFFLINE_MESSAGE} Add a Decart or fal key to ~/.config/nuvora/server.conf — Avatars → Live Video Engine shows how.`;
export const DEFAULT_FAL_LIVE_MODEL = 'vast/eden-live-14b-video';

export type CloudRoad = 'gpu-server' | 'simli' | 'camera-required' | 'decart' | 'fal' | 'offline';

/** The first matching branch: GPU server, Simli, then (only with a camera) Decart, fal. */
export function chooseCloudRoad(availability: ProviderAvailability, hasStream: boolean): CloudRoad {
  if (availability.personalive) return 'gpu-server';
  if (availability.simli) return 'simli';
  if (!hasStream) return 'camera-required';
  if (availability.decart) return 'decart';
  if (availability.fal) return 'fal';
  return 'offline';
}

/** One cloud connection attempt of one live session. */
export interface RoadRun {
  ctx: LiveContext;
  stream: MediaStream | null;
  /** The prompt with the effect's add-on. */
  prompt: string;
  /** False once the session that started this attempt has been stopped or replaced. */
  isCurrent(): boolean;
}

/** Fallback texts of a failed connection, by branch. */
export const ROAD_FAILURE: Record<'gpu-server' | 'simli' | 'cloud', string> = {
  'gpu-server': 'GPU WebRTC connection failed.',
  simli: 'Simli connection failed.',
  cloud: 'Failed to connect to live cloud video.',
};

// How the Decart and Simli engines say their realtime service did not answer; the session then
// falls back to Demo Preview instead of ending.
const UNREACHABLE_VENDOR = /^Could not reach (Decart|Simli)'s realtime service: /;

/** The failure text of a realtime vendor that could not be reached, or null for any other failure. */
export function unreachableVendorText(error: unknown): string | null {
  const message = error instanceof Error ? error.message : '';
  return UNREACHABLE_VENDOR.test(message) ? message : null;
}

function required<T>(engine: T | undefined): T {
  if (!engine) throw new Error(ENGINE_OFFLINE_MESSAGE);
  return engine;
}

type Reports = Partial<Omit<LiveEngineCallbacks, 'onRemoteStream'>> & { live?: Partial<LiveTelemetry> };

/**
 * The callbacks an engine reports through; every report of a stopped session is dropped. The
 * remote stream becomes the AI stream and the peer room's outgoing stream.
 */
function callbacks(run: RoadRun, reports: Reports): LiveEngineCallbacks {
  const { ctx } = run;
  const setTelemetry = (patch: Partial<LiveTelemetry>) =>
    ctx.update((state) => ({ telemetry: { ...state.telemetry, ...patch } }));
  const guard =
    <A extends unknown[]>(action: (...args: A) => void) =>
    (...args: A) => {
      if (run.isCurrent()) action(...args);
    };
  return {
    onRemoteStream: guard((stream: MediaStream) => {
      ctx.update({ aiStream: stream });
      ctx.engines.peerRoom?.replaceStream(stream);
      setTelemetry({ ...reports.live, state: 'live' });
    }),
    onStatus: guard(reports.onStatus ?? ((status: string) => setTelemetry({ state: status }))),
    onTelemetry: guard(
      reports.onTelemetry ??
        ((fps: number, latencyMs: number, resolution?: string) =>
          setTelemetry({ fps, latencyMs, ...(resolution ? { resolution } : {}), state: 'live' })),
    ),
    onError: guard(
      reports.onError ??
        ((message: string) => {
          ctx.notify(message, 'error');
          setTelemetry({ state: 'error' });
        }),
    ),
  };
}

function backendSession(run: RoadRun) {
  const { settings, accessToken } = run.ctx.state;
  return { vpsUrl: settings.vpsUrl, authToken: accessToken || '', localStream: run.stream };
}

export async function connectGpuServer(run: RoadRun): Promise<void> {
  const { ctx } = run;
  const engine = required(ctx.engines.gpuServer);
  const result = await engine.connect({
    ...backendSession(run),
    mode: ctx.state.gpuMode,
    avatarImageSource: avatarSourceFor(ctx.state, ctx.origin),
    ...callbacks(run, { live: { fps: 60, latencyMs: 35, resolution: '1920x1080' } }),
  });
  if (run.isCurrent()) ctx.notify(`1080p GPU WebRTC connected on ${result.gpu} (Primary Face Lock active)`, 'success');
}

export async function connectSimli(run: RoadRun): Promise<void> {
  const { ctx } = run;
  const engine = required(ctx.engines.simli);
  await engine.connect({
    ...backendSession(run),
    listenToMic: !ctx.state.voiceRunning,
    ...callbacks(run, { live: { fps: 30, latencyMs: 120, resolution: '1280x720' } }),
  });
  if (run.isCurrent()) ctx.notify('Simli 30fps Live Avatar connected — speak or translate live!', 'success');
}

const DECART_STATES: Record<string, string> = {
  connected: 'live',
  connecting: 'connecting',
  reconnecting: 'connecting',
};

export async function connectDecart(run: RoadRun, stream: MediaStream): Promise<void> {
  const { ctx } = run;
  const engine = required(ctx.engines.decart);
  const { settings, accessToken, mirror } = ctx.state;
  const apiKey = await engine.resolveCredential('', true, settings.vpsUrl, accessToken || null);
  if (!run.isCurrent()) return;
  const setTelemetry = (patch: Partial<LiveTelemetry>) =>
    ctx.update((state) => ({ telemetry: { ...state.telemetry, ...patch } }));
  await engine.connect({
    apiKey,
    modelId: settings.decartModel,
    prompt: run.prompt,
    enhancePrompt: settings.enhancePrompt,
    avatarImage: avatarSourceFor(ctx.state, ctx.origin),
    mirror,
    localStream: stream,
    ...callbacks(run, {
      onStatus: (status) => {
        if (status in DECART_STATES) setTelemetry({ state: DECART_STATES[status] });
      },
      onTelemetry: (fps, latencyMs) => setTelemetry({ fps, latencyMs, state: 'live' }),
    }),
  });
  if (run.isCurrent()) ctx.notify('Nuvo Cloud HD Live connected', 'success');
}

export async function connectFal(run: RoadRun, stream: MediaStream): Promise<void> {
  const { ctx } = run;
  const engine = required(ctx.engines.fal);
  const avatarImageUrl = await ctx.portraitToDataUrl(avatarSourceFor(ctx.state, ctx.origin));
  if (!run.isCurrent()) return;
  const state = ctx.state;
  const mode = await engine.connect({
    ...backendSession(run),
    localStream: stream,
    endpointId: state.availability.falLiveModel || DEFAULT_FAL_LIVE_MODEL,
    prompt: run.prompt,
    avatarImageUrl,
    backgroundPrompt: backgroundPrompt(state),
    backgroundImageUrl: backgroundImage(state),
    onModeNotice: (text) => {
      if (run.isCurrent()) ctx.notify(text, 'info');
    },
    ...callbacks(run, { live: { fps: 16, latencyMs: 65, resolution: '832x480' } }),
  });
  if (!run.isCurrent()) return;
  ctx.notify(
    mode === 'eden'
      ? `Nuvo Cloud HD Live connected with ${activeVoiceLabel(ctx.state)} voice`
      : 'Nuvo Cloud HD Live streaming',
    'success',
  );
}
