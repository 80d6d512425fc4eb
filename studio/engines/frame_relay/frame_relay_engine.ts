// A PersonaLive GPU worker driven frame by frame over one WebSocket: 512×512 JPEG crops of the
// camera go up about 30 times a second, animated JPEG frames come back and are composed onto a
// 1280×720 canvas whose capture (with the microphone) is the live output.

import type { FetchPort } from '../../core/backend/backend_access';
import { createFrameEncoder, type FrameEncoder } from '../gpu_server/frame_encoder';
import { FrameCompositor, coverRect, relayFrameLayout } from '../gpu_server/frame_layout';
import { plainImageSourceToBlob, type ImageSource, type ImageSourceToBlob } from '../gpu_server/image_source';
import {
  ConnectCancelled,
  SOCKET_OPEN,
  closeQuietly,
  hasCurrentFrame,
  mediaPorts,
  playMuted,
  releaseVideo,
  socketOpened,
  stopTracks,
  unlessAborted,
  type CanvasCapture,
  type FramePicture,
  type MediaPorts,
  type WorkerSocket,
} from '../gpu_server/media_ports';
import { lookupWorkerBase, workerSocketUrl } from '../gpu_server/worker_session';
import { recordArrival, relayLatency } from './relay_telemetry';

export interface FrameRelayConnectOptions {
  vpsUrl: string;
  authToken: string;
  avatarImageSource: ImageSource | null;
  localStream: MediaStream | null;
  onRemoteStream: (stream: MediaStream) => void;
  onStatus: (status: string) => void;
  onTelemetry?: (fps: number, latencyMs: number) => void;
  onError: (message: string) => void;
}

export interface FrameRelayEngineOptions extends Partial<MediaPorts> {
  imageSourceToBlob?: ImageSourceToBlob;
  /** The socket path's random id; defaults to `crypto.randomUUID`. */
  randomId?: () => string;
}

export const RELAY_CANVAS_FAILURE = '2D canvas unavailable for PersonaLive stream.';
export const RELAY_OPEN_TIMEOUT =
  'PersonaLive GPU worker is warming up or unreachable. Wait ~15s and click Go Live again.';
export const RELAY_SOCKET_FAILED = 'PersonaLive GPU WebSocket connection failed. Check your Modal GPU URL.';
export const RELAY_CLOSED_DURING_STARTUP = 'PersonaLive GPU socket closed during startup.';
const CROP_SIZE = 512;
const OUTPUT_WIDTH = 1280;
const OUTPUT_HEIGHT = 720;
const OUTPUT_FPS = 30;
const PUMP_MS = 33;
const OPEN_TIMEOUT_MS = 25_000;
const MAX_BUFFERED_BYTES = 256_000;
const BACKDROP_BRIGHTNESS = 0.42;
const BACKGROUND = '#07080d';

type Callbacks = Pick<FrameRelayConnectOptions, 'onRemoteStream' | 'onStatus' | 'onTelemetry' | 'onError'>;
type Picture = FramePicture & CanvasImageSource;

export class FrameRelayEngine {
  ws: WorkerSocket | null = null;
  baseUrl: string | null = null;
  active = false;
  running = false;
  sendReady = true;
  frameSentAt: number | null = null;
  frameTimes: number[] = [];
  sendTimer: unknown = null;
  rafId: number | null = null;
  srcVideo: HTMLVideoElement | null = null;
  outCanvas: HTMLCanvasElement | null = null;
  outStream: MediaStream | null = null;
  latestBitmap: Picture | null = null;
  private unloadHandler: (() => void) | null = null;
  private callbacks: Callbacks | null = null;
  private attempt: AbortController | null = null;
  private encoding = false;
  private encoder: FrameEncoder | null = null;
  private outCtx: CanvasRenderingContext2D | null = null;
  private capture: CanvasCapture | null = null;
  private compositor: FrameCompositor | null = null;
  private readonly ports: MediaPorts;
  private readonly imageSourceToBlob: ImageSourceToBlob;
  private readonly randomId: () => string;

  constructor(options: FrameRelayEngineOptions = {}) {
    const { imageSourceToBlob, randomId, ...ports } = options;
    this.ports = mediaPorts(ports);
    this.imageSourceToBlob = imageSourceToBlob ?? plainImageSourceToBlob(this.ports.fetch);
    this.randomId = randomId ?? (() => crypto.randomUUID());
  }

  isConnected(): boolean {
    return this.active && this.ws !== null;
  }

  async connect(options: FrameRelayConnectOptions): Promise<void> {
    await this.disconnect();
    const attempt = new AbortController();
    this.attempt = attempt;
    const { signal } = attempt;
    const { vpsUrl, authToken, avatarImageSource, localStream, ...callbacks } = options;
    this.callbacks = callbacks;
    callbacks.onStatus('connecting');
    try {
      const worker = await unlessAborted(
        signal,
        lookupWorkerBase(
          this.ports.fetch,
          vpsUrl,
          authToken,
          (status) => `PersonaLive GPU session failed (${status})`,
          signal,
        ),
      );
      this.baseUrl = worker.base;
      if (avatarImageSource) await unlessAborted(signal, this.uploadReferenceAvatar(avatarImageSource));
      const video = this.ports.createVideo();
      this.srcVideo = video;
      await unlessAborted(signal, playMuted(video, localStream));
      this.prepareCanvases(localStream);
      const ws = new this.ports.WebSocket(workerSocketUrl(this.baseUrl, '/api/ws/' + this.randomId()));
      ws.binaryType = 'arraybuffer';
      this.ws = ws;
      await socketOpened(ws, this.ports, signal, {
        timeoutMs: OPEN_TIMEOUT_MS,
        timedOut: RELAY_OPEN_TIMEOUT,
        failed: RELAY_SOCKET_FAILED,
        closed: RELAY_CLOSED_DURING_STARTUP,
      });
      this.started(ws);
    } catch (error) {
      const cancelled = signal.aborted;
      if (this.attempt === attempt) await this.disconnect();
      throw cancelled ? new ConnectCancelled() : error;
    }
  }

  /** Uploads a reference portrait to the worker (nothing before a worker is known or without a portrait). */
  async uploadReferenceAvatar(source: ImageSource | null): Promise<void> {
    if (!this.baseUrl || !source) return;
    const base = this.baseUrl;
    const image = await this.imageSourceToBlob(source);
    if (!image) return;
    const form = new FormData();
    form.append('ref_image', image, 'avatar.jpg');
    const fetch: FetchPort = this.ports.fetch;
    const response = await fetch(base + '/api/upload_reference_image', { method: 'POST', body: form });
    if (response.ok) return;
    let text = '';
    try {
      text = await response.text();
    } catch {
      // Unreadable: the status alone.
    }
    throw new Error(`PersonaLive avatar upload failed (${response.status}): ${text.slice(0, 140)}`);
  }

  /** Ends the session and a connect still in progress; never fails. */
  disconnect(): Promise<void> {
    this.attempt?.abort();
    this.attempt = null;
    this.callbacks = null;
    this.active = false;
    this.running = false;
    if (this.sendTimer !== null) this.ports.clearInterval(this.sendTimer);
    this.sendTimer = null;
    if (this.rafId !== null) this.ports.cancelFrame(this.rafId);
    this.rafId = null;
    this.latestBitmap?.close();
    this.latestBitmap = null;
    stopTracks(this.outStream);
    this.outStream = null;
    releaseVideo(this.srcVideo);
    this.srcVideo = null;
    this.outCanvas = this.outCtx = null;
    this.encoder?.close();
    this.encoder = null;
    this.capture = null;
    this.compositor = null;
    if (this.unloadHandler) {
      this.ports.unloadEvents.removeEventListener('beforeunload', this.unloadHandler);
      this.ports.unloadEvents.removeEventListener('pagehide', this.unloadHandler);
      this.unloadHandler = null;
    }
    closeQuietly(this.ws);
    this.ws = null;
    this.encoding = false;
    this.frameSentAt = null;
    this.frameTimes = [];
    return Promise.resolve();
  }

  private prepareCanvases(localStream: MediaStream | null): void {
    const { ports } = this;
    this.encoder = createFrameEncoder(ports, CROP_SIZE, CROP_SIZE);
    this.outCanvas = ports.createCanvas(OUTPUT_WIDTH, OUTPUT_HEIGHT);
    this.outCtx = this.outCanvas.getContext('2d');
    if (!this.encoder || !this.outCtx) throw new Error(RELAY_CANVAS_FAILURE);
    this.compositor = new FrameCompositor(ports.createCanvas, OUTPUT_WIDTH, OUTPUT_HEIGHT, BACKDROP_BRIGHTNESS);
    this.capture = ports.captureCanvas(this.outCanvas, OUTPUT_FPS);
    const microphone = (localStream?.getAudioTracks() ?? []).map((track) => track.clone());
    this.outStream = ports.createStream([...this.capture.stream.getVideoTracks(), ...microphone]);
  }

  private started(ws: WorkerSocket): void {
    this.active = this.running = this.sendReady = true;
    ws.onmessage = (event) => this.received(ws, event.data);
    ws.onerror = () => {
      if (this.ws !== ws) return;
      this.active = false;
      this.callbacks?.onStatus('error');
      this.callbacks?.onError(RELAY_SOCKET_FAILED);
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.active = this.running = false;
      this.callbacks?.onStatus('idle');
    };
    try {
      ws.send(JSON.stringify({ status: 'resume' }));
    } catch {
      // The close that follows reports it.
    }
    if (this.outStream) this.callbacks?.onRemoteStream(this.outStream);
    this.callbacks?.onStatus('live');
    this.rafId = this.ports.requestFrame(this.frame);
    this.sendTimer = this.ports.setInterval(() => this.pump(), PUMP_MS);
    this.unloadHandler = () => void this.disconnect();
    this.ports.unloadEvents.addEventListener('beforeunload', this.unloadHandler);
    this.ports.unloadEvents.addEventListener('pagehide', this.unloadHandler);
  }

  private pump(): void {
    const { ws, srcVideo: video, encoder } = this;
    if (!this.running || !ws || ws.readyState !== SOCKET_OPEN || this.encoding || !this.sendReady) return;
    if (ws.bufferedAmount > MAX_BUFFERED_BYTES || !encoder || !hasCurrentFrame(video)) return;
    const side = Math.min(video.videoWidth, video.videoHeight);
    const crop = { x: (video.videoWidth - side) / 2, y: (video.videoHeight - side) / 2, width: side, height: side };
    this.encoding = true;
    encoder.encode(video, crop, CROP_SIZE, CROP_SIZE, 'image/jpeg', 0.8).then(
      (blob) => {
        this.encoding = false;
        if (!blob || !this.running || this.ws !== ws || ws.readyState !== SOCKET_OPEN) return;
        this.frameSentAt = this.ports.now();
        try {
          ws.send(blob);
        } catch {
          // The close that follows reports it.
        }
      },
      () => {
        this.encoding = false;
      },
    );
  }

  private readonly frame = (time: number): void => {
    this.rafId = null;
    if (!this.running) return;
    const ctx = this.outCtx;
    if (ctx) {
      ctx.fillStyle = BACKGROUND;
      ctx.fillRect(0, 0, OUTPUT_WIDTH, OUTPUT_HEIGHT);
      const picture = this.latestBitmap;
      const video = this.srcVideo;
      if (picture && this.compositor) {
        this.compositor.draw(
          ctx,
          picture,
          relayFrameLayout(picture.width, picture.height, OUTPUT_WIDTH, OUTPUT_HEIGHT),
        );
      } else if (hasCurrentFrame(video)) {
        const { x, y, width, height } = coverRect(video.videoWidth, video.videoHeight, OUTPUT_WIDTH, OUTPUT_HEIGHT);
        ctx.drawImage(video, x, y, width, height);
      }
    }
    this.capture?.frameDrawn(time);
    if (this.running) this.rafId = this.ports.requestFrame(this.frame);
  };

  private received(ws: WorkerSocket, data: unknown): void {
    if (this.ws !== ws) return;
    if (typeof data === 'string') {
      try {
        const message: unknown = JSON.parse(data);
        if ((message as { status?: unknown } | null)?.status === 'send_frame') this.sendReady = true;
      } catch {
        // Not a status message.
      }
      return;
    }
    const now = this.ports.now();
    const latency = relayLatency(now, this.frameSentAt);
    const fps = recordArrival(this.frameTimes, now);
    this.callbacks?.onTelemetry?.(fps, latency);
    const blob = data instanceof Blob ? data : new Blob([data as ArrayBuffer]);
    const typed = blob.type ? blob : new Blob([blob], { type: 'image/jpeg' });
    this.ports.decodePicture(typed).then(
      (picture) => {
        if (!this.running || this.ws !== ws) {
          picture.close();
          return;
        }
        this.latestBitmap?.close();
        this.latestBitmap = picture;
      },
      () => {
        // A frame that does not decode is skipped.
      },
    );
  }
}
