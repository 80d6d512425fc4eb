// The outside world as the controller reaches it. Every port defaults to the real platform facility;
// tests pass fakes.

import { generateRoomCode } from '../../engines/peer_room/room_code';
import type { FetchPort } from '../backend/backend_access';
import { webStorageStore, type KeyValueStore } from '../settings/key_value_store';
import type { MediaDevicesPort } from './devices';
import { browserDownloads, type SaveFile } from './downloads';
import type { DemoPreviewEngineFactory, EngineSlots } from './engine_slots';
import { portraitToDataUrlWith, type PortraitToDataUrl } from './portrait_source';
import { platformRecorder, type RecorderPort } from './recording';
import { browserCanvas, type CanvasFactory } from './snapshot';
import type { VoicePortOptions } from './voice_ports';

export interface TimerPort {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export type KeyTarget = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

export interface StudioControllerOptions {
  storage?: KeyValueStore;
  fetch?: FetchPort;
  mediaDevices?: MediaDevicesPort | null;
  /** Where the keyboard handler is installed (the window). */
  keyTarget?: KeyTarget | null;
  /** The interface's own origin, put in front of persona portrait paths for engines. */
  origin?: string;
  now?: () => number;
  random?: () => number;
  timers?: TimerPort;
  generateRoomCode?: () => string;
  readFileAsDataUrl?: (file: Blob) => Promise<string>;
  engines?: Partial<EngineSlots>;
  createDemoEngine?: DemoPreviewEngineFactory;
  /** The voice modules the voice road uses; each defaults to the real one. */
  voice?: VoicePortOptions;
  /** The platform's media recorder, for recordings of the live output. */
  recorder?: RecorderPort;
  /** Offers a made file (recording, snapshot) to the user as a download. */
  saveFile?: SaveFile;
  createCanvas?: CanvasFactory;
  /** Turns a portrait into the data URL that the fal engine takes. */
  portraitToDataUrl?: PortraitToDataUrl;
}

export type ResolvedOptions = Required<Omit<StudioControllerOptions, 'fetch' | 'createDemoEngine'>> &
  Pick<StudioControllerOptions, 'fetch' | 'createDemoEngine'>;

const realTimers: TimerPort = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

export function resolveOptions(options: StudioControllerOptions): ResolvedOptions {
  return {
    storage: options.storage ?? webStorageStore(),
    fetch: options.fetch,
    mediaDevices:
      options.mediaDevices !== undefined ? options.mediaDevices : (globalThis.navigator?.mediaDevices ?? null),
    keyTarget: options.keyTarget !== undefined ? options.keyTarget : typeof window === 'undefined' ? null : window,
    origin: options.origin ?? globalThis.location?.origin ?? '',
    now: options.now ?? (() => Date.now()),
    random: options.random ?? Math.random,
    timers: options.timers ?? realTimers,
    generateRoomCode: options.generateRoomCode ?? (() => generateRoomCode()),
    readFileAsDataUrl: options.readFileAsDataUrl ?? readFileAsDataUrl,
    engines: options.engines ?? {},
    createDemoEngine: options.createDemoEngine,
    voice: options.voice ?? {},
    recorder: options.recorder ?? platformRecorder,
    saveFile:
      options.saveFile ??
      ((file, fileName) =>
        browserDownloads({ document, urls: URL, timers: options.timers ?? realTimers })(file, fileName)),
    createCanvas: options.createCanvas ?? browserCanvas,
    portraitToDataUrl:
      options.portraitToDataUrl ??
      portraitToDataUrlWith(
        options.fetch ?? ((input, init) => globalThis.fetch(input, init)),
        options.readFileAsDataUrl ?? readFileAsDataUrl,
      ),
  };
}
