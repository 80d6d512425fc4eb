// Simli's talking avatar at 30 fps. No video goes up: Simli animates its own face from audio, either
// the user's microphone (which its client captures itself) or the studio's voice clips, sent as
// 16 kHz PCM so the lips follow the voice the audience hears.

import {
  backendHeaders,
  backendUrl,
  failureMessage,
  readJsonObject,
  type FetchPort,
} from '../../core/backend/backend_access';
import { ConnectCancelled, releaseVideo, unlessAborted, type UnloadEvents } from '../gpu_server/media_ports';
import { browserClipDecoding, decodeToPcm16, pcmChunks, type ClipDecoding } from './pcm16';
import { asError, loadSimliClient, type SimliClientFactory, type SimliClientLike } from './simli_client_port';

export interface SimliConnectOptions {
  vpsUrl: string;
  authToken: string;
  /** The backend chooses a face when none is given. */
  faceId?: string;
  localStream: MediaStream | null;
  /** Whether Simli listens to the microphone itself. */
  listenToMic: boolean;
  onRemoteStream: (stream: MediaStream) => void;
  onStatus: (status: string) => void;
  onError: (message: string) => void;
}

export interface SimliAvatarEngineOptions {
  fetch?: FetchPort;
  /** Loads the Simli client (on demand: only the first connect pays for it). */
  loadClient?: () => Promise<SimliClientFactory>;
  createVideo?: () => HTMLVideoElement;
  createAudio?: () => HTMLAudioElement;
  createStream?: (tracks: MediaStreamTrack[]) => MediaStream;
  setTimeout?: (callback: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  unloadEvents?: UnloadEvents;
  clipDecoding?: ClipDecoding;
}

export const SIMLI_STREAM_ERROR = 'Simli 30fps stream error';
const HAND_OVER_ATTEMPTS = 20;
const HAND_OVER_WAIT_MS = 150;

type Callbacks = Pick<SimliConnectOptions, 'onRemoteStream' | 'onStatus' | 'onError'>;

function browserVideo(): HTMLVideoElement {
  const video = document.createElement('video');
  video.autoplay = true;
  video.playsInline = true;
  video.muted = true;
  return video;
}

function browserAudio(): HTMLAudioElement {
  const audio = document.createElement('audio');
  audio.autoplay = true;
  return audio;
}

function streamOf(element: HTMLMediaElement | null): MediaStream | null {
  const source = element?.srcObject as MediaStream | null | undefined;
  return source && typeof source.getVideoTracks === 'function' ? source : null;
}

/** How long the client may take to start a session before the user is told Simli cannot be reached. */
export const SIMLI_REACH_LIMIT_MS = 10_000;
const SIMLI_UNREACHABLE = "Could not reach Simli's realtime service: ";
// The client's words for a service it could not reach; a refusal ("ERROR: Invalid session token")
// is passed on as it is.
const UNREACHABLE_ERROR = /retry attempts|failed to connect|network|failed to fetch|timed? ?out|1006/i;

export class SimliAvatarEngine {
  client: SimliClientLike | null = null;
  videoEl: HTMLVideoElement | null = null;
  audioEl: HTMLAudioElement | null = null;
  active = false;
  private unloadHandler: (() => void) | null = null;
  private callbacks: Callbacks | null = null;
  private attempt: AbortController | null = null;
  private handedOver = false;
  private listeners: [SimliClientLike, 'start' | 'stop' | 'error', (detail?: unknown) => void][] = [];
  private clientFactory: Promise<SimliClientFactory> | null = null;
  private readonly fetch: FetchPort;
  private readonly ports: Required<Omit<SimliAvatarEngineOptions, 'fetch'>>;

  constructor(options: SimliAvatarEngineOptions = {}) {
    this.fetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.ports = {
      loadClient: options.loadClient ?? loadSimliClient,
      createVideo: options.createVideo ?? browserVideo,
      createAudio: options.createAudio ?? browserAudio,
      createStream: options.createStream ?? ((tracks) => new MediaStream(tracks)),
      setTimeout: options.setTimeout ?? ((callback, ms) => globalThis.setTimeout(callback, ms)),
      clearTimeout: options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number)),
      unloadEvents: options.unloadEvents ?? globalThis,
      clipDecoding: options.clipDecoding ?? browserClipDecoding,
    };
  }

  isConnected(): boolean {
    return this.active && this.client !== null;
  }

  async connect(options: SimliConnectOptions): Promise<void> {
    await this.disconnect();
    const attempt = new AbortController();
    this.attempt = attempt;
    const { signal } = attempt;
    const { onRemoteStream, onStatus, onError } = options;
    this.callbacks = { onRemoteStream, onStatus, onError };
    onStatus('connecting');
    try {
      const { sessionToken, iceServers } = await unlessAborted(signal, this.requestToken(options, signal));
      const factory = await unlessAborted(signal, this.factory());
      this.createElements();
      const client = factory({ sessionToken, videoEl: this.videoEl!, audioEl: this.audioEl!, iceServers });
      this.client = client;
      this.listen(client, options);
      this.unloadHandler = () => void this.disconnect();
      this.ports.unloadEvents.addEventListener('beforeunload', this.unloadHandler);
      this.ports.unloadEvents.addEventListener('pagehide', this.unloadHandler);
      await unlessAborted(signal, this.withinReach(client.start(), signal));
      this.active = true;
      this.callbacks?.onStatus('live');
      for (let i = 0; i < HAND_OVER_ATTEMPTS && !this.handOver(); i += 1) await this.pause(signal);
    } catch (error) {
      const cancelled = signal.aborted;
      if (this.attempt === attempt) await this.disconnect();
      throw cancelled ? new ConnectCancelled() : asError(error);
    }
  }

  /** Makes the avatar speak a clip, cutting off what it was still saying. Nothing unless live. */
  async speakAudioDataUrl(url: string): Promise<void> {
    if (!this.client || !this.active) return;
    const bytes = await this.audioDataUrlToPcm16(url);
    const client = this.client;
    if (!client || !this.active) return;
    client.ClearBuffer();
    for (const chunk of pcmChunks(bytes)) {
      if (this.client !== client || !this.active) return;
      client.sendAudioData(chunk);
    }
  }

  /** The clip at `url` as 16 kHz mono 16-bit PCM. */
  async audioDataUrlToPcm16(url: string): Promise<Uint8Array> {
    const response = await this.fetch(url);
    return decodeToPcm16(await response.arrayBuffer(), this.ports.clipDecoding);
  }

  /** Ends the session and a connect still in progress; never fails. */
  disconnect(): Promise<void> {
    this.attempt?.abort();
    this.attempt = null;
    this.callbacks = null;
    this.active = false;
    if (this.unloadHandler) {
      this.ports.unloadEvents.removeEventListener('beforeunload', this.unloadHandler);
      this.ports.unloadEvents.removeEventListener('pagehide', this.unloadHandler);
      this.unloadHandler = null;
    }
    const client = this.client;
    this.client = null;
    for (const [owner, event, listener] of this.listeners) {
      try {
        owner.off(event, listener);
      } catch {
        // Never registered after all.
      }
    }
    this.listeners = [];
    // Not awaited: a stop that hangs (the vendor's room leaving a dead network) must not hold up
    // the next connect or the studio's teardown.
    client?.stop().catch(() => {});
    for (const element of [this.videoEl, this.audioEl]) {
      if (!element) continue;
      element.onloadedmetadata = element.onplaying = null;
      releaseVideo(element as HTMLVideoElement);
    }
    this.videoEl = this.audioEl = null;
    this.handedOver = false;
    return Promise.resolve();
  }

  private factory(): Promise<SimliClientFactory> {
    // A failed load is retried on the next connect.
    this.clientFactory ??= this.ports.loadClient().catch((error: unknown) => {
      this.clientFactory = null;
      throw error;
    });
    return this.clientFactory;
  }

  private async requestToken(
    options: SimliConnectOptions,
    signal: AbortSignal,
  ): Promise<{ sessionToken: string; iceServers: RTCIceServer[] | null }> {
    const fallback = (status: number) => `Failed to authorize Simli 30fps session (${status})`;
    let response: Response;
    try {
      response = await this.fetch(backendUrl(options.vpsUrl, '/api/simli/token'), {
        method: 'POST',
        headers: { ...backendHeaders(options.authToken, true) },
        body: JSON.stringify(options.faceId ? { faceId: options.faceId } : {}),
        signal,
      });
    } catch (error) {
      if (signal.aborted) throw error;
      throw new Error(fallback(0));
    }
    const body = await readJsonObject(response);
    const token = body.sessionToken;
    if (!response.ok || typeof token !== 'string' || !token)
      throw new Error(failureMessage(body, fallback(response.status)));
    return {
      sessionToken: token,
      iceServers: Array.isArray(body.iceServers) ? (body.iceServers as RTCIceServer[]) : null,
    };
  }

  private createElements(): void {
    const video = this.ports.createVideo();
    const audio = this.ports.createAudio();
    this.videoEl = video;
    this.audioEl = audio;
    video.onloadedmetadata = () => {
      if (this.videoEl !== video) return;
      video.play().catch(() => {});
      this.handOver();
    };
    video.onplaying = () => {
      if (this.videoEl === video) this.handOver();
    };
  }

  private listen(client: SimliClientLike, options: SimliConnectOptions): void {
    const on = (event: 'start' | 'stop' | 'error', listener: (detail?: unknown) => void) => {
      client.on(event, listener);
      this.listeners.push([client, event, listener]);
    };
    on('start', () => {
      if (this.client !== client) return;
      this.active = true;
      this.callbacks?.onStatus('live');
      this.handOver();
      const microphone = options.listenToMic ? options.localStream?.getAudioTracks()[0] : undefined;
      if (microphone) {
        try {
          client.listenToMediastreamTrack(microphone);
        } catch {
          // The avatar still speaks the studio's clips.
        }
      }
    });
    on('error', (detail) => {
      if (this.client !== client) return;
      const message = typeof detail === 'string' && detail.trim() ? detail : SIMLI_STREAM_ERROR;
      this.active = false;
      this.callbacks?.onStatus('error');
      this.callbacks?.onError(message);
    });
    on('stop', () => {
      if (this.client !== client) return;
      this.active = false;
      this.callbacks?.onStatus('idle');
    });
  }

  /**
   * The client retries a service it cannot reach for many seconds and then says "Too Many Retry
   * Attempts"; the user hears within SIMLI_REACH_LIMIT_MS, in words.
   */
  private withinReach(starting: Promise<void>, signal: AbortSignal): Promise<void> {
    let timer: unknown;
    signal.addEventListener('abort', () => this.ports.clearTimeout(timer), { once: true });
    const limit = new Promise<never>((_, reject) => {
      timer = this.ports.setTimeout(
        () => reject(new Error(`${SIMLI_UNREACHABLE}no answer within ${SIMLI_REACH_LIMIT_MS / 1000} s.`)),
        SIMLI_REACH_LIMIT_MS,
      );
    });
    const started = starting.catch((error: unknown) => {
      const message = asError(error).message;
      throw UNREACHABLE_ERROR.test(message) ? new Error(SIMLI_UNREACHABLE + message) : asError(error);
    });
    return Promise.race([started, limit]).finally(() => this.ports.clearTimeout(timer));
  }

  /** Passes the avatar's video (and audio) on, once; true when that has happened. */
  private handOver(): boolean {
    if (this.handedOver) return true;
    const video = streamOf(this.videoEl);
    if (!video || video.getVideoTracks().length === 0) return false;
    const audio = streamOf(this.audioEl);
    this.handedOver = true;
    const stream = this.ports.createStream([...video.getVideoTracks(), ...(audio?.getAudioTracks() ?? [])]);
    this.callbacks?.onRemoteStream(stream);
    return true;
  }

  private pause(signal: AbortSignal): Promise<void> {
    return new Promise((resolve, reject) => {
      const onAbort = () => {
        this.ports.clearTimeout(timer);
        reject(new ConnectCancelled());
      };
      const timer = this.ports.setTimeout(() => {
        signal.removeEventListener('abort', onAbort);
        resolve();
      }, HAND_OVER_WAIT_MS);
      signal.addEventListener('abort', onAbort, { once: true });
    });
  }
}
