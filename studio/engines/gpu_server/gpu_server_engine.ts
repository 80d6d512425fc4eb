// The user's own GPU worker, animating the avatar portrait (or swapping the face) at up to
// 1920×1080 and 60 fps. The backend says where the worker runs; the engine then talks to it
// directly: native WebRTC when it can, else the WebSocket fast path (gpu_fast_path.ts).

import { DEFAULT_ICE_SERVERS } from '../peer_room/ice_servers';
import { GpuFastPath, FAST_PATH_CLOSED } from './gpu_fast_path';
import { GpuWebRtcPath, STREAM_DISCONNECTED, type GpuPeerConnectionConstructor } from './gpu_webrtc_path';
import { GpuWorkerApi } from './gpu_worker_api';
import { plainImageSourceToBlob, type ImageSource, type ImageSourceToBlob } from './image_source';
import { ConnectCancelled, mediaPorts, unlessAborted, type MediaPorts } from './media_ports';
import { lookupWorkerBase, workerSocketUrl } from './worker_session';

export type GpuTransport = 'webrtc' | 'ws';

export interface GpuConnectOptions {
  vpsUrl: string;
  authToken: string;
  /** Empty means "liveportrait". */
  mode: string;
  avatarImageSource: ImageSource | null;
  localStream: MediaStream | null;
  onRemoteStream: (stream: MediaStream) => void;
  onStatus: (status: string) => void;
  onTelemetry?: (fps: number, latencyMs: number, resolution?: string) => void;
  onError: (message: string) => void;
}

export interface GpuConnectResult {
  gpu: string;
  transport: GpuTransport;
  mode: string;
}

export interface GpuServerEngineOptions extends Partial<MediaPorts> {
  RTCPeerConnection?: GpuPeerConnectionConstructor;
  /** Defaults to the two public STUN servers; tests pass an empty list. */
  iceServers?: readonly RTCIceServer[];
  /** The portrait as an upload body (the shared preparation step at the composition root). */
  imageSourceToBlob?: ImageSourceToBlob;
}

export const DEFAULT_MODE = 'liveportrait';

type Callbacks = Omit<GpuConnectOptions, 'vpsUrl' | 'authToken' | 'mode' | 'avatarImageSource' | 'localStream'>;

export class GpuServerEngine {
  baseUrl: string | null = null;
  currentMode = DEFAULT_MODE;
  active = false;
  webrtc: GpuWebRtcPath | null = null;
  fastPath: GpuFastPath | null = null;
  private unloadHandler: (() => void) | null = null;
  private callbacks: Callbacks | null = null;
  private attempt: AbortController | null = null;
  private readonly ports: MediaPorts;
  private readonly RTCPeerConnection: GpuPeerConnectionConstructor;
  private readonly iceServers: readonly RTCIceServer[];
  private readonly imageSourceToBlob: ImageSourceToBlob;

  constructor(options: GpuServerEngineOptions = {}) {
    const { RTCPeerConnection, iceServers, imageSourceToBlob, ...ports } = options;
    this.ports = mediaPorts(ports);
    this.RTCPeerConnection = RTCPeerConnection ?? globalThis.RTCPeerConnection;
    this.iceServers = iceServers ?? DEFAULT_ICE_SERVERS;
    this.imageSourceToBlob = imageSourceToBlob ?? plainImageSourceToBlob(this.ports.fetch);
  }

  get pc() {
    return this.webrtc?.pc ?? null;
  }

  get ws() {
    return this.fastPath?.ws ?? null;
  }

  isConnected(): boolean {
    return this.active && (this.pc !== null || this.ws !== null);
  }

  async connect(options: GpuConnectOptions): Promise<GpuConnectResult> {
    await this.disconnect();
    const attempt = new AbortController();
    this.attempt = attempt;
    const { signal } = attempt;
    const { vpsUrl, authToken, mode, avatarImageSource, localStream, ...callbacks } = options;
    this.callbacks = callbacks;
    callbacks.onStatus('connecting');
    this.currentMode = mode || DEFAULT_MODE;
    try {
      const worker = await unlessAborted(
        signal,
        lookupWorkerBase(
          this.ports.fetch,
          vpsUrl,
          authToken,
          (status) => `GPU WebRTC session lookup failed (${status})`,
          signal,
        ),
      );
      const base = worker.base;
      this.baseUrl = base;
      const api = new GpuWorkerApi(this.ports.fetch, base, worker.shown);
      const health = await unlessAborted(signal, api.health(signal));
      await unlessAborted(
        signal,
        this.setMode(this.currentMode).catch(() => {}),
      );
      if (avatarImageSource) await unlessAborted(signal, this.setAvatar(avatarImageSource));
      const result = (gpu: string, transport: GpuTransport) => ({ gpu, transport, mode: this.currentMode });
      if (health.wsFastPath) {
        await this.runFastPath(localStream, signal);
        return result(health.gpu, 'ws');
      }
      try {
        return result(await this.runWebRtc(api, localStream, signal), 'webrtc');
      } catch (error) {
        if (signal.aborted) throw error;
        this.webrtc?.cleanup();
        this.webrtc = null;
        await this.runFastPath(localStream, signal);
        return result(health.gpu, 'ws');
      }
    } catch (error) {
      // A failed or torn-down connect leaves nothing of itself running.
      const cancelled = signal.aborted;
      if (this.attempt === attempt) await this.disconnect();
      throw cancelled ? new ConnectCancelled() : error;
    }
  }

  /** Switches the worker's mode; before connecting it only records the mode. */
  async setMode(mode: string): Promise<void> {
    this.currentMode = mode;
    this.fastPath?.sendText('mode:' + mode);
    if (this.baseUrl) await new GpuWorkerApi(this.ports.fetch, this.baseUrl).setMode(mode);
  }

  /** Uploads a new portrait to the worker (nothing before a worker is known or without a portrait). */
  async setAvatar(source: ImageSource | null): Promise<void> {
    if (!this.baseUrl || !source) return;
    const base = this.baseUrl;
    const image = await this.imageSourceToBlob(source);
    if (!image) return;
    await new GpuWorkerApi(this.ports.fetch, base).setAvatar(image);
  }

  /** Asks the worker to re-acquire the face it tracks. */
  async resetPrimaryFaceLock(): Promise<void> {
    this.fastPath?.sendText('reset-lock');
    if (this.baseUrl) await new GpuWorkerApi(this.ports.fetch, this.baseUrl).resetLock();
  }

  /** Ends the session and a connect still in progress; never fails. */
  disconnect(): Promise<void> {
    this.attempt?.abort();
    this.attempt = null;
    this.callbacks = null;
    this.active = false;
    if (this.fastPath) this.fastPath.loopActive = false;
    if (this.unloadHandler) {
      this.ports.unloadEvents.removeEventListener('beforeunload', this.unloadHandler);
      this.unloadHandler = null;
    }
    this.webrtc?.stopStats();
    this.fastPath?.stopLoop();
    this.webrtc?.cleanup();
    this.webrtc = null;
    this.fastPath?.release();
    this.fastPath = null;
    return Promise.resolve();
  }

  private async runWebRtc(api: GpuWorkerApi, localStream: MediaStream | null, signal: AbortSignal): Promise<string> {
    const { ports } = this;
    const path = new GpuWebRtcPath(
      {
        RTCPeerConnection: this.RTCPeerConnection,
        iceServers: this.iceServers,
        setTimeout: ports.setTimeout,
        clearTimeout: ports.clearTimeout,
        setInterval: ports.setInterval,
        clearInterval: ports.clearInterval,
        createStream: ports.createStream,
      },
      api,
    );
    this.webrtc = path;
    const { stream, gpu } = await path.establish(localStream, signal);
    this.active = true;
    this.callbacks?.onRemoteStream(stream);
    this.callbacks?.onStatus('live');
    const isActive = () => this.active && this.webrtc === path;
    path.watch(isActive, () => {
      this.callbacks?.onStatus('error');
      this.callbacks?.onError(STREAM_DISCONNECTED);
    });
    path.startStats(isActive, (fps, rttMs, resolution) => this.callbacks?.onTelemetry?.(fps, rttMs, resolution));
    this.registerUnload();
    return gpu;
  }

  private async runFastPath(localStream: MediaStream | null, signal: AbortSignal): Promise<void> {
    const base = this.baseUrl!;
    const path = new GpuFastPath(this.ports, {
      mode: () => this.currentMode,
      onTelemetry: (fps, latencyMs, resolution) => this.callbacks?.onTelemetry?.(fps, latencyMs, resolution),
      onClosed: () => {
        if (!this.active) return;
        this.active = false;
        this.callbacks?.onStatus('error');
        this.callbacks?.onError(FAST_PATH_CLOSED);
      },
    });
    this.fastPath = path;
    const stream = await path.open(workerSocketUrl(base, '/ws/stream'), localStream, signal);
    this.active = true;
    path.start();
    this.callbacks?.onRemoteStream(stream);
    this.callbacks?.onStatus('live');
    this.registerUnload();
  }

  private registerUnload(): void {
    if (this.unloadHandler) return;
    this.unloadHandler = () => void this.disconnect();
    this.ports.unloadEvents.addEventListener('beforeunload', this.unloadHandler);
  }
}
