// What the worker engines touch in the page, as ports with the browser's own defaults. Unit tests
// pass fakes; nothing is patched globally.

import type { FetchPort } from '../../core/backend/backend_access';
import { captureCanvas as browserCaptureCanvas, type CanvasCapture } from '../demo/canvas_capture';
import { ConnectCancelled } from '../connect_cancelled';
import { browserEncoderWorker } from './frame_encoder';
import { browserDecoderWorker } from './picture_decoder';

export type { CanvasCapture } from '../demo/canvas_capture';

/** What the engines use of a WebSocket. */
export interface WorkerSocket {
  readonly readyState: number;
  readonly bufferedAmount: number;
  binaryType: BinaryType;
  send(data: string | Blob | ArrayBuffer | ArrayBufferView): void;
  close(): void;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
}

export type WorkerSocketConstructor = new (url: string) => WorkerSocket;

export const SOCKET_OPEN = 1;

/** A decoded worker frame. */
export interface FramePicture {
  readonly width: number;
  readonly height: number;
  close(): void;
}

/** Where "beforeunload" and "pagehide" arrive (the window). */
export interface UnloadEvents {
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

export interface MediaPorts {
  fetch: FetchPort;
  WebSocket: WorkerSocketConstructor;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  setInterval: (callback: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
  requestFrame: (callback: (time: number) => void) => number;
  cancelFrame: (handle: number) => void;
  /** Monotonic milliseconds. */
  now: () => number;
  createVideo: () => HTMLVideoElement;
  createCanvas: (width: number, height: number) => HTMLCanvasElement;
  captureCanvas: (canvas: HTMLCanvasElement, fps: number) => CanvasCapture;
  /** Encodes the canvas's picture; null when the browser cannot. */
  encodeCanvas: (canvas: HTMLCanvasElement, type: string, quality: number) => Promise<Blob | null>;
  /** The worker that scales and encodes camera frames off the main thread; null: the canvas does it. */
  createEncoderWorker: (() => Worker) | null;
  decodePicture: (data: Blob) => Promise<FramePicture & CanvasImageSource>;
  /** The worker that decodes (and scales) the GPU worker's frames off the main thread; null: the page does. */
  createDecoderWorker: (() => Worker) | null;
  createStream: (tracks: MediaStreamTrack[]) => MediaStream;
  unloadEvents: UnloadEvents;
}

function browserVideo(): HTMLVideoElement {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  return video;
}

function browserCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** The browser's facilities, each replaced by the caller's own where given. */
export function mediaPorts(overrides: Partial<MediaPorts>): MediaPorts {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    WebSocket: globalThis.WebSocket,
    setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
    clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
    requestFrame: (callback) => globalThis.requestAnimationFrame(callback),
    cancelFrame: (handle) => globalThis.cancelAnimationFrame(handle),
    now: () => performance.now(),
    createVideo: browserVideo,
    createCanvas: browserCanvas,
    captureCanvas: (canvas, fps) => browserCaptureCanvas(canvas, fps),
    encodeCanvas: (canvas, type, quality) => new Promise((resolve) => canvas.toBlob(resolve, type, quality)),
    createEncoderWorker: browserEncoderWorker(),
    decodePicture: (data) => createImageBitmap(data),
    createDecoderWorker: browserDecoderWorker(),
    createStream: (tracks) => new MediaStream(tracks),
    unloadEvents: globalThis,
    ...overrides,
  };
}

/** Whether a video element has a current frame with a size (HAVE_CURRENT_DATA or better). */
export function hasCurrentFrame(video: HTMLVideoElement | null): video is HTMLVideoElement {
  return !!video && video.readyState >= 2 && video.videoWidth > 0;
}

/** Plays a stream muted and inline; a refusal to play is not an error here. */
export async function playMuted(video: HTMLVideoElement, stream: MediaStream | null): Promise<void> {
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  try {
    await video.play();
  } catch {
    // Autoplay refused or no stream: the compositor shows what there is.
  }
}

/** Stops playback and lets go of the stream; the stream's own tracks keep running. */
export function releaseVideo(video: HTMLVideoElement | null): void {
  if (!video) return;
  try {
    video.pause();
  } catch {
    // Already torn down.
  }
  video.srcObject = null;
}

export function stopTracks(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

export { ConnectCancelled };

/** A promise that rejects with ConnectCancelled when the signal aborts (never otherwise). */
export function whenAborted(signal: AbortSignal): Promise<never> {
  return new Promise((_, reject) => {
    if (signal.aborted) reject(new ConnectCancelled());
    else signal.addEventListener('abort', () => reject(new ConnectCancelled()), { once: true });
  });
}

/** Resolves with `step`, or rejects once the signal aborts, whichever comes first. */
export async function unlessAborted<T>(signal: AbortSignal, step: Promise<T>): Promise<T> {
  const aborted = whenAborted(signal);
  aborted.catch(() => {});
  return Promise.race([step, aborted]);
}

export interface OpenFailures {
  timeoutMs: number;
  timedOut: string;
  /** An error event before opening. */
  failed: string;
  /** A close before opening without an error event (a refused upgrade, as a rule). */
  closed: string;
}

/** Resolves once the socket opens; rejects with the matching message, or ConnectCancelled on abort. */
export function socketOpened(
  ws: WorkerSocket,
  ports: Pick<MediaPorts, 'setTimeout' | 'clearTimeout'>,
  signal: AbortSignal,
  failures: OpenFailures,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const settle = (error: Error | null) => {
      ports.clearTimeout(timer);
      signal.removeEventListener('abort', onAbort);
      ws.onopen = ws.onerror = ws.onclose = null;
      if (error) reject(error);
      else resolve();
    };
    const onAbort = () => settle(new ConnectCancelled());
    const timer = ports.setTimeout(() => settle(new Error(failures.timedOut)), failures.timeoutMs);
    signal.addEventListener('abort', onAbort);
    ws.onopen = () => settle(null);
    ws.onerror = () => settle(new Error(failures.failed));
    ws.onclose = () => settle(new Error(failures.closed));
  });
}

/** Closes a socket without hearing from it again. */
export function closeQuietly(ws: WorkerSocket | null): void {
  if (!ws) return;
  ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
  try {
    ws.close();
  } catch {
    // Already closed.
  }
}
