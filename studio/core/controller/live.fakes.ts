// Test doubles for the live road: media tracks and streams that record being stopped, engines
// that write every call into one shared log (so tests can check order), and a recorder.

import { fakeMediaDevices } from './controller.fakes';
import type { DemoPreviewEngineSlot, EngineSlots } from './engine_slots';
import type { RecorderLike, RecorderPort } from './recording';
import { studioForTest, type StudioForTestOptions } from './studio.fakes';
import { fakePlayback } from './voice_road.fakes';

export type CallLog = string[];

export interface FakeTrack {
  kind: 'audio' | 'video';
  id: string;
  enabled: boolean;
  readyState: 'live' | 'ended';
  stop(): void;
  clone(): FakeTrack;
}

export function fakeTrack(kind: 'audio' | 'video', id: string, log?: CallLog): FakeTrack {
  const track: FakeTrack = {
    kind,
    id,
    enabled: true,
    readyState: 'live',
    stop() {
      track.readyState = 'ended';
      log?.push(`track.stop ${id}`);
    },
    clone: () => fakeTrack(kind, `${id}-clone`, log),
  };
  return track;
}

export function fakeStream(tracks: FakeTrack[], id = 'stream'): MediaStream {
  return {
    id,
    getTracks: () => [...tracks],
    getAudioTracks: () => tracks.filter((track) => track.kind === 'audio'),
    getVideoTracks: () => tracks.filter((track) => track.kind === 'video'),
  } as unknown as MediaStream;
}

/** A camera-and-microphone stream of one video and one audio track. */
export function cameraStream(log?: CallLog, id = 'camera'): { stream: MediaStream; tracks: FakeTrack[] } {
  const tracks = [fakeTrack('video', `${id}-video`, log), fakeTrack('audio', `${id}-audio`, log)];
  return { stream: fakeStream(tracks, id), tracks };
}

export interface FakeDemo extends DemoPreviewEngineSlot {
  output: MediaStream;
  started: (MediaStream | null)[];
  onFps: ((fps: number) => void) | null;
  look: { preset: string | null; effect: string | null; prompt: string; avatar: string | null; avatarSets: number };
  /** Every background given, in order; `unavailable` says the renderer cannot show one. */
  backgrounds: (string | null)[];
  unavailable: () => void;
  /** Says the newest background is on screen. */
  shown: () => void;
}

export function fakeDemo(log: CallLog): FakeDemo {
  const demo: FakeDemo = {
    output: fakeStream([fakeTrack('video', 'canvas')], 'demo-output'),
    started: [],
    onFps: null,
    look: { preset: null, effect: null, prompt: '', avatar: null, avatarSets: 0 },
    backgrounds: [],
    unavailable: () => {},
    shown: () => {},
    setBackground: (source, onUnavailable, onShown) => {
      demo.backgrounds.push(source);
      demo.unavailable = onUnavailable;
      demo.shown = onShown ?? (() => {});
    },
    setPreset: (persona) => void (demo.look.preset = persona?.name ?? null),
    setEffect: (effect) => void (demo.look.effect = effect?.id ?? null),
    setPrompt: (text) => void (demo.look.prompt = text),
    setAvatarDataUrl: (source) => {
      demo.look.avatar = source;
      demo.look.avatarSets += 1;
    },
    start: (stream, onFps) => {
      log.push('demo.start');
      demo.started.push(stream);
      demo.onFps = onFps;
      return demo.output;
    },
    stop: () => void log.push('demo.stop'),
  };
  return demo;
}

type Behaviour = Record<string, (...args: unknown[]) => unknown>;

/**
 * An engine whose every method logs "name.method"; `connected` answers `isConnected`, and
 * `behaviour` gives a method's result (a function's result, or a thrown error).
 */
export function fakeEngine(name: string, log: CallLog, behaviour: Behaviour = {}, connected = false) {
  const calls: { method: string; args: unknown[] }[] = [];
  const state = { connected };
  const engine = new Proxy(
    {},
    {
      get(_target, method: string) {
        if (method === 'then') return undefined;
        if (method === 'isConnected') return () => state.connected;
        return (...args: unknown[]) => {
          log.push(`${name}.${method}`);
          calls.push({ method, args });
          const result = behaviour[method]?.(...args);
          return method === 'disconnect' || method === 'stop' || method === 'leave' || method === 'replaceStream'
            ? result
            : Promise.resolve(result);
        };
      },
    },
  );
  return {
    engine,
    calls,
    state,
    argsOf: (method: string) => calls.filter((call) => call.method === method).map((call) => call.args),
  };
}

export type FakeEngine = ReturnType<typeof fakeEngine>;

const SLOT_NAMES = [
  'gpuServer',
  'frameRelay',
  'simli',
  'fal',
  'decart',
  'micMeter',
  'peerRoom',
  'dictation',
  'phraseCapture',
] as const;

/** Every slot filled with a logging fake; `connected` names the engines that report a session. */
export function fakeEngines(
  log: CallLog,
  behaviour: Partial<Record<keyof EngineSlots, Behaviour>> = {},
  connected: (keyof EngineSlots)[] = [],
) {
  const fakes = Object.fromEntries(
    SLOT_NAMES.map((slot) => [slot, fakeEngine(slot, log, behaviour[slot], connected.includes(slot))]),
  ) as Record<keyof EngineSlots, FakeEngine>;
  const engines = Object.fromEntries(SLOT_NAMES.map((slot) => [slot, fakes[slot].engine])) as unknown as EngineSlots;
  return { engines, fakes };
}

export interface FakeRecorder extends RecorderLike {
  mimeType: string;
  timeslice: number | undefined;
  emit(bytes: string): void;
}

/** A recorder port whose recorders deliver chunks by hand and end asynchronously like the platform's. */
export function fakeRecorderPort(log: CallLog, supported = true) {
  const made: FakeRecorder[] = [];
  const port: RecorderPort = {
    isTypeSupported: (type) => supported && type === 'video/webm;codecs=vp9,opus',
    create: (_stream, mimeType) => {
      const recorder: FakeRecorder = {
        state: 'inactive',
        mimeType,
        timeslice: undefined,
        ondataavailable: null,
        onstop: null,
        start(timeslice) {
          (recorder as { state: string }).state = 'recording';
          recorder.timeslice = timeslice;
        },
        stop() {
          log.push('recorder.stop');
          (recorder as { state: string }).state = 'inactive';
          queueMicrotask(() => {
            recorder.ondataavailable?.({ data: new Blob(['tail']) });
            recorder.onstop?.();
          });
        },
        emit(bytes) {
          recorder.ondataavailable?.({ data: new Blob([bytes]) });
        },
      };
      made.push(recorder);
      return recorder;
    },
  };
  return { port, made };
}

export interface LiveSetupOptions {
  /** The camera request's answer: a stream, or null for a refusal. */
  camera?: MediaStream | null | (() => Promise<MediaStream>);
  behaviour?: Partial<Record<keyof EngineSlots, Behaviour>>;
  connected?: (keyof EngineSlots)[];
  /** Leave these slots empty, as before their engines exist. */
  missing?: (keyof EngineSlots)[];
  demo?: (log: CallLog) => DemoPreviewEngineSlot;
  options?: StudioForTestOptions;
}

/** A controller with every live port faked and one log of the calls made through them. */
export function liveSetup({ camera, behaviour, connected, missing = [], demo, options }: LiveSetupOptions = {}) {
  const log: CallLog = [];
  const { engines, fakes } = fakeEngines(log, behaviour, connected);
  for (const slot of missing) delete (engines as Partial<EngineSlots>)[slot];
  const demos: DemoPreviewEngineSlot[] = [];
  const recorders = fakeRecorderPort(log);
  const answer = camera === undefined ? cameraStream(log).stream : camera;
  const media = fakeMediaDevices([], () =>
    typeof answer === 'function'
      ? answer()
      : answer
        ? Promise.resolve(answer)
        : Promise.reject(new DOMException('Permission denied', 'NotAllowedError')),
  );
  // The real voice road, on a playback that logs the two steps the live session takes through it.
  const playback = fakePlayback();
  playback.unlockVoicePlayback = () => void log.push('voice.unlock');
  playback.cancelAllVoiceOutput = () => {
    log.push('voice.cancel');
    playback.generation += 1;
  };
  const { controller, clock, saved } = studioForTest({
    mediaDevices: media.port,
    engines,
    createDemoEngine: () => {
      const made = (demo ?? fakeDemo)(log);
      demos.push(made);
      return made;
    },
    recorder: recorders.port,
    voice: { playback },
    portraitToDataUrl: async (source) =>
      typeof source === 'string' ? `data:image/jpeg;base64,${source.length}` : null,
    ...options,
  });
  const toasts = () => controller.state.toasts.map((toast) => [toast.text, toast.tone]);
  const lastToast = () => {
    const toast = controller.state.toasts.at(-1);
    return toast && [toast.text, toast.tone];
  };
  return {
    controller,
    log,
    clock,
    fakes,
    demos,
    recorders,
    saved,
    toasts,
    lastToast,
    demo: () => demos[0] as FakeDemo,
  };
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
