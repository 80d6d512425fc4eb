// What the fal engine uses of the outside world: fal's client (loaded on demand), the media session,
// the camera and canvas facilities, timers and the window's unload events. Everything defaults to the
// real thing; unit tests pass fakes.

import type { RealtimeMediaSession, RealtimeMediaSessionOptions, SessionSignalling } from './realtime_media_session';

export interface FluxRequest {
  prompt: string;
  image_url: string;
  num_inference_steps: number;
  image_size: 'square';
  seed: number;
}

/** One returned picture: its bytes, or an address. */
export interface FluxImage {
  content?: Uint8Array | ArrayBuffer;
  content_type?: string;
  url?: string;
}

export interface FluxConnection {
  send(request: FluxRequest): void;
  close(): void;
}

export interface FluxConnectHandler {
  connectionKey: string;
  throttleInterval: number;
  tokenProvider: (scope: string) => Promise<string>;
  onResult: (result: { images?: FluxImage[] }) => void;
  onError: (error: unknown) => void;
  /** Every close of the realtime socket, normal ones included (which the client reports not at all). */
  onClose?: (code: number) => void;
}

export interface FalVendor {
  /** Signalling through the backend's fal proxy with the bearer header added when a token is given. */
  createSignalling(proxyUrl: string, token: string): SessionSignalling;
  connectRealtime(endpointId: string, handler: FluxConnectHandler): FluxConnection;
}

export type OpenMediaSession = (
  signalling: SessionSignalling,
  endpointId: string,
  options: RealtimeMediaSessionOptions,
) => RealtimeMediaSession;

/** A canvas as the Flux loop draws on it. */
export interface FluxCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): FluxContext | null;
  toDataURL(type: string, quality: number): string;
  captureStream(frameRate: number): MediaStream;
}

export type FluxContext = Pick<CanvasRenderingContext2D, 'drawImage' | 'fillRect' | 'fillStyle' | 'filter'>;

export interface FluxVideo {
  muted: boolean;
  playsInline: boolean;
  srcObject: MediaProvider | null;
  readonly readyState: number;
  readonly videoWidth: number;
  readonly videoHeight: number;
  play(): Promise<void>;
  pause(): void;
}

export interface ResultBitmap {
  readonly width: number;
  readonly height: number;
  close(): void;
}

export interface MediaPorts {
  createCanvas(): FluxCanvas;
  createVideo(): FluxVideo;
  createStream(tracks: MediaStreamTrack[]): MediaStream;
  decodeBitmap(blob: Blob): Promise<ResultBitmap>;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export interface TimerPorts {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** Monotonic milliseconds. */
  now(): number;
  /** Milliseconds since the Unix epoch. */
  epochNow(): number;
}

/** The window events that end a session when the studio closes. */
export interface UnloadTarget {
  addEventListener(type: 'beforeunload' | 'pagehide', listener: () => void): void;
  removeEventListener(type: 'beforeunload' | 'pagehide', listener: () => void): void;
}

export const browserMedia = (): MediaPorts => ({
  createCanvas: () => document.createElement('canvas'),
  createVideo: () => document.createElement('video'),
  createStream: (tracks) => new MediaStream(tracks),
  decodeBitmap: (blob) => createImageBitmap(blob),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
});

export const browserTimers = (): TimerPorts => ({
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as number),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as number),
  now: () => performance.now(),
  epochNow: () => Date.now(),
});
