// The fal live engine. Eden (the default endpoint) is a WebRTC session that sends an 832×480 copy of
// the camera and is steered by JSON control messages: configure with a pixel-locked anchor picture,
// prompt updates, resets on avatar, background or pose changes, keep-alive pings and stop; it
// refreshes itself when the endpoint says the stream is exhausted. Flux endpoints run a frame loop
// over fal's realtime socket instead (flux_loop.ts). All fal credentials stay on the studio backend.

import { backendBase, type FetchPort } from '../../core/backend/backend_access';
import type { FalConnectOptions, FalLiveEngineSlot, LiveEngineCallbacks } from '../../core/controller/engine_slots';
import { DEFAULT_ICE_SERVERS } from '../peer_room/ice_servers';
import {
  EDEN_FRAME_HEIGHT,
  EDEN_FRAME_WIDTH,
  EDEN_LIVE_MODEL_ID,
  EDEN_NOMINAL_FPS,
  composeEdenPrompt,
} from '../preparation/eden_prompt';
import { browserPicturePorts, downscaleImageForUpload, grabCameraStill } from '../preparation/pictures';
import { edenMediaLatency, parseEdenMessage, type EdenControl } from './eden_messages';
import { describeAvatar, falRealtimeToken, requestEdenAnchor, type FalBackend } from './fal_backend';
import {
  browserMedia,
  browserTimers,
  type FalVendor,
  type FluxConnection,
  type MediaPorts,
  type OpenMediaSession,
  type TimerPorts,
  type UnloadTarget,
} from './fal_ports';
import { FluxLoop } from './flux_loop';
import { openRealtimeMediaSession, type RealtimeMediaSession } from './realtime_media_session';

export const DEFAULT_LOOK_TEXT = 'Natural studio lighting portrait';
export const NO_EDEN_CAMERA = 'No camera video track available for Eden Live 14B.';
export const REFRESH_FAILED = 'Live stream refresh failed — click Go Live.';
export const EDEN_WEBRTC_ERROR = 'Eden Live WebRTC error';
export const FLUX_ERROR = 'Flux Realtime error';
/** The rejection of a connect that was overtaken by a disconnect; nobody is waiting for its message. */
export const FAL_CONNECT_STOPPED = 'The fal session was stopped before it went live.';
const NEGOTIATION_TIMEOUT_MS = 30000;
const CONFIGURE_DELAY_MS = 250;
const KEEP_ALIVE_MS = 8000;
const EDEN_FIRST_LATENCY_MS = 68;
// fal's client can throttle sends, but its throttle defers each send to a timer that outlives
// close() and then reopens the socket to deliver it. The send step already keeps frames at least
// 250 ms apart (one in flight, polled every 250 ms), more than the 150 ms a throttle would give, so
// the client's throttle stays off.
const FLUX_THROTTLE_MS = 0;

export interface FalLiveEngineOptions {
  fetch?: FetchPort;
  /** Loads fal's client; by default the real one, on first use. */
  loadVendor?: () => Promise<FalVendor>;
  openSession?: OpenMediaSession;
  media?: MediaPorts;
  timers?: TimerPorts;
  unloadTarget?: UnloadTarget | null;
  /** The camera still and the upload downscale of the anchor and identity requests. */
  grabStill?: (stream: MediaStream) => Promise<string | null>;
  downscale?: (source: string) => Promise<string>;
  iceServers?: RTCIceServer[];
  randomUUID?: () => string;
}

type Options = FalConnectOptions & LiveEngineCallbacks;
type LocalStream = MediaStream;
const orNone = (value: string | null | undefined) => (value ? value : null);

/** An error's message, or the reported value as text; empty for none. */
function valueText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return Object.prototype.toString.call(value);
}
const loadFalVendor = () => import('./fal_vendor').then((module) => module.falVendor);

export class FalLiveEngine implements FalLiveEngineSlot {
  private wmaSession: RealtimeMediaSession | null = null;
  /** The session being detached and closed right now: its "closed" report still counts. */
  private closing: RealtimeMediaSession | null = null;
  private connection: FluxConnection | null = null;
  private active = false;
  private activeEngine: 'eden' | 'flux' | null = null;
  private unloadHandler: (() => void) | null = null;
  private edenClonedTrack: MediaStreamTrack | null = null;
  private edenDirectStream: MediaStream | null = null;
  private edenStatsTimer: unknown = null;
  private edenVpsUrl = '';
  private edenAuthToken = '';
  private edenAvatarImageUrl: string | null = null;
  private edenAvatarIdentityDesc: string | null = null;
  private edenBackgroundPrompt: string | null = null;
  private edenBackgroundImageUrl: string | null = null;
  private edenReconnecting = false;
  private fluxPrompt = DEFAULT_LOOK_TEXT;
  /** What the first connect of this session was given and built; a refresh re-applies it. */
  private edenFirst: { options: Options; endpoint: string; anchor: string | null } | null = null;
  private readonly flux: FluxLoop;
  /** Counts connects and disconnects; work begun for an older one stops where it is. */
  private attempt = 0;

  private readonly fetch: FetchPort;
  private readonly loadVendor: () => Promise<FalVendor>;
  private readonly openSession: OpenMediaSession;
  private readonly media: MediaPorts;
  private readonly timers: TimerPorts;
  private readonly unloadTarget: UnloadTarget | null;
  private readonly grabStill: (stream: MediaStream) => Promise<string | null>;
  private readonly downscale: (source: string) => Promise<string>;
  private readonly iceServers: RTCIceServer[];
  private readonly randomUUID: () => string;

  constructor(options: FalLiveEngineOptions = {}) {
    this.fetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.loadVendor = options.loadVendor ?? loadFalVendor;
    this.media = options.media ?? browserMedia();
    this.timers = options.timers ?? browserTimers();
    this.iceServers = options.iceServers ?? [...DEFAULT_ICE_SERVERS];
    this.openSession =
      options.openSession ??
      ((signalling, endpoint, sessionOptions) =>
        openRealtimeMediaSession(signalling, endpoint, { ...sessionOptions, iceServers: this.iceServers }));
    this.unloadTarget = options.unloadTarget === undefined ? (globalThis.window ?? null) : options.unloadTarget;
    this.grabStill = options.grabStill ?? ((stream) => grabCameraStill(stream, browserPicturePorts));
    this.downscale = options.downscale ?? ((source) => downscaleImageForUpload(source, browserPicturePorts));
    this.randomUUID = options.randomUUID ?? (() => crypto.randomUUID());
    this.flux = new FluxLoop(this.media, this.timers, this.fetch);
  }

  isConnected(): boolean {
    return this.active && (this.wmaSession !== null || this.connection !== null);
  }

  private liveOnEden(): boolean {
    return this.active && this.activeEngine === 'eden' && this.wmaSession !== null;
  }

  async connect(options: Options): Promise<'eden' | 'flux'> {
    this.release();
    const attempt = this.attempt;
    this.fluxPrompt = options.prompt.trim() || DEFAULT_LOOK_TEXT;
    let endpoint = options.endpointId.trim() || EDEN_LIVE_MODEL_ID;
    if (endpoint.startsWith('decart/lucy')) endpoint = EDEN_LIVE_MODEL_ID;
    if (endpoint.includes('flux')) {
      await this.connectFlux(options, endpoint, attempt);
      return 'flux';
    }
    await this.connectEden(options, endpoint, attempt);
    return 'eden';
  }

  private checkCurrent(attempt: number): void {
    if (attempt !== this.attempt) throw new Error(FAL_CONNECT_STOPPED);
  }

  private backend(): FalBackend {
    return { vpsUrl: this.edenVpsUrl, token: this.edenAuthToken, fetch: this.fetch };
  }

  private storeEdenSettings(options: Options): void {
    this.edenVpsUrl = backendBase(options.vpsUrl);
    this.edenAuthToken = options.authToken;
    this.edenAvatarImageUrl = orNone(options.avatarImageUrl);
    this.edenBackgroundPrompt = orNone(options.backgroundPrompt);
    this.edenBackgroundImageUrl = orNone(options.backgroundImageUrl);
  }

  private async connectEden(options: Options, endpoint: string, attempt: number): Promise<void> {
    options.onStatus('connecting');
    this.storeEdenSettings(options);
    const camera = options.localStream?.getVideoTracks()[0];
    if (!camera) throw new Error(NO_EDEN_CAMERA);
    const clone = camera.clone();
    this.edenClonedTrack = clone;
    this.edenDirectStream = this.media.createStream([clone]);
    // Eden's frame size; a camera that cannot give it is sent as it is.
    clone
      .applyConstraints({
        width: { ideal: EDEN_FRAME_WIDTH },
        height: { ideal: EDEN_FRAME_HEIGHT },
        frameRate: { ideal: 30 },
      })
      .catch(() => {});
    if (this.edenAvatarImageUrl) {
      options.onModeNotice?.(
        this.edenBackgroundPrompt || this.edenBackgroundImageUrl
          ? 'Locking exact avatar pose & virtual background… hold steady 2s.'
          : 'Locking exact avatar pose onto your camera frame… hold steady 2s.',
      );
    }
    const direct = this.edenDirectStream;
    const [anchor, identity] = await Promise.all([this.buildPixelLockedAnchor(direct), this.describeAvatarIdentity()]);
    this.checkCurrent(attempt);
    this.edenAvatarIdentityDesc = identity;
    this.edenFirst = { options, endpoint, anchor };
    await this.openEden(options, endpoint, anchor, attempt);
  }

  /** Opens a session on the direct stream and configures it: steps shared by a connect and a refresh. */
  private async openEden(options: Options, endpoint: string, anchor: string | null, attempt: number): Promise<void> {
    const vendor = await this.loadVendor();
    this.checkCurrent(attempt);
    const signalling = vendor.createSignalling(`${this.edenVpsUrl}/api/fal/proxy`, this.edenAuthToken);
    const prompt = composeEdenPrompt(this.fluxPrompt, this.edenAvatarIdentityDesc, this.edenBackgroundPrompt);
    const t0 = this.timers.now();
    let mediaArrived = false;
    // Reports count while the session is the engine's, or while the engine itself is closing it.
    let session: RealtimeMediaSession | null = null;
    const mine = () => session !== null && (this.wmaSession === session || this.closing === session);
    session = this.openSession(signalling, endpoint, {
      receive: ['video'],
      localStream: this.edenDirectStream as LocalStream,
      negotiationTimeoutMs: NEGOTIATION_TIMEOUT_MS,
      onMedia: (stream) => {
        if (!mine()) return;
        mediaArrived = true;
        options.onRemoteStream(stream);
        options.onTelemetry?.(EDEN_NOMINAL_FPS, edenMediaLatency(this.timers.now() - t0));
      },
      onData: (text) => {
        if (mine()) this.onEdenData(text, options);
      },
      onState: (state) => {
        if (!mine()) return;
        if (state === 'opening') options.onStatus('connecting');
        else if (state === 'live') options.onStatus('live');
        else {
          this.active = false;
          options.onStatus(state === 'failed' ? 'error' : 'idle');
        }
      },
      onError: (error) => {
        if (!this.active || !mine()) return;
        options.onError(valueText(error) || EDEN_WEBRTC_ERROR);
      },
    });
    const opened = session;
    this.wmaSession = opened;
    this.registerUnload();
    await opened.ready;
    this.checkCurrent(attempt);
    await new Promise<void>((resolve) => this.timers.setTimeout(resolve, CONFIGURE_DELAY_MS));
    this.checkCurrent(attempt);
    if (this.wmaSession !== opened) throw new Error(FAL_CONNECT_STOPPED);
    const configure: EdenControl = { type: 'configure', prompt, enable_prompt_expansion: false };
    if (anchor) configure.image_url = anchor;
    opened.send(configure);
    this.active = true;
    this.activeEngine = 'eden';
    options.onStatus('live');
    if (!mediaArrived) options.onTelemetry?.(EDEN_NOMINAL_FPS, EDEN_FIRST_LATENCY_MS);
    this.stopKeepAlive();
    this.edenStatsTimer = this.timers.setInterval(() => {
      if (this.active && this.wmaSession) this.wmaSession.send({ type: 'ping', ts: this.timers.epochNow() });
    }, KEEP_ALIVE_MS);
  }

  private onEdenData(text: string, options: Options): void {
    const message = parseEdenMessage(text);
    if (message.kind === 'stats') options.onTelemetry?.(message.fps, message.latencyMs);
    else if (message.kind === 'error') options.onError(message.message);
    else if (message.kind === 'stream_exhausted' && this.active && !this.edenReconnecting) void this.refreshEden();
  }

  private async refreshEden(): Promise<void> {
    const first = this.edenFirst;
    if (!first) return;
    const attempt = this.attempt;
    const { options } = first;
    this.edenReconnecting = true;
    options.onModeNotice?.('Refreshing live cloud stream seamlessly…');
    this.closeEdenSession();
    this.stopKeepAlive();
    try {
      this.storeEdenSettings(options);
      await this.openEden(options, first.endpoint, first.anchor, attempt);
    } catch (error) {
      if (attempt === this.attempt) {
        this.closeEdenSession();
        this.active = false;
        options.onStatus('idle');
        options.onError(error instanceof Error ? error.message : REFRESH_FAILED);
      }
    } finally {
      this.edenReconnecting = false;
    }
  }

  /** Detaches the current session, sends it "stop" and closes it; its state callback reports the close. */
  private closeEdenSession(): void {
    const session = this.wmaSession;
    if (!session) return;
    this.wmaSession = null;
    this.closing = session;
    try {
      session.send({ type: 'stop' });
      session.close().catch(() => {});
    } catch {
      // The session may already be gone.
    } finally {
      this.closing = null;
    }
  }

  private stopKeepAlive(): void {
    if (this.edenStatsTimer !== null) this.timers.clearInterval(this.edenStatsTimer);
    this.edenStatsTimer = null;
  }

  private async buildPixelLockedAnchor(direct: MediaStream): Promise<string | null> {
    const avatar = this.edenAvatarImageUrl;
    if (!avatar) return null;
    const backgroundImage = this.edenBackgroundImageUrl;
    const backgroundPrompt = this.edenBackgroundPrompt;
    const [still, avatarImage, background] = await Promise.all([
      this.grabStill(direct),
      this.downscale(avatar),
      backgroundImage ? this.downscale(backgroundImage) : Promise.resolve(null),
    ]);
    if (!still) return null;
    return requestEdenAnchor(this.backend(), {
      webcamFrameDataUrl: still,
      avatarImageDataUrl: avatarImage,
      backgroundPrompt,
      backgroundImageDataUrl: background,
    });
  }

  private async describeAvatarIdentity(): Promise<string | null> {
    const avatar = this.edenAvatarImageUrl;
    if (!avatar) return null;
    return describeAvatar(this.backend(), await this.downscale(avatar));
  }

  private composedPrompt(): string {
    return composeEdenPrompt(this.fluxPrompt, this.edenAvatarIdentityDesc, this.edenBackgroundPrompt);
  }

  private async connectFlux(options: Options, endpoint: string, attempt: number): Promise<void> {
    const vendor = await this.loadVendor();
    this.checkCurrent(attempt);
    options.onStatus('connecting');
    const output = this.flux.open(options.localStream as LocalStream);
    const backend: FalBackend = { vpsUrl: backendBase(options.vpsUrl), token: options.authToken, fetch: this.fetch };
    const connection = vendor.connectRealtime(endpoint, {
      connectionKey: `nuvo-flux-${this.randomUUID()}`,
      throttleInterval: FLUX_THROTTLE_MS,
      tokenProvider: (scope) => falRealtimeToken(backend, scope),
      onResult: (result) => {
        if (this.connection === connection) this.flux.onResult(result, options.onTelemetry);
      },
      onError: (error) => {
        if (this.connection !== connection) return;
        this.flux.frameLost();
        options.onError(valueText(error) || FLUX_ERROR);
      },
      // The frame in flight will not come back on a closed socket; the next one reopens it.
      onClose: () => {
        if (this.connection === connection) this.flux.frameLost();
      },
    });
    this.connection = connection;
    this.active = true;
    this.activeEngine = 'flux';
    this.registerUnload();
    options.onRemoteStream(output);
    options.onStatus('live');
    this.flux.start(
      (request) => {
        if (!this.connection) return false;
        this.connection.send(request);
        return true;
      },
      () => this.fluxPrompt,
    );
  }

  private registerUnload(): void {
    if (this.unloadHandler || !this.unloadTarget) return;
    const handler = () => void this.disconnect();
    this.unloadHandler = handler;
    this.unloadTarget.addEventListener('beforeunload', handler);
    this.unloadTarget.addEventListener('pagehide', handler);
  }

  updatePrompt(text: string): void {
    this.fluxPrompt = text.trim() || DEFAULT_LOOK_TEXT;
    if (this.liveOnEden()) this.wmaSession!.send({ type: 'prompt', prompt: this.composedPrompt() });
  }

  async updateAvatarImage(dataUrl: string | null, lookText: string | null): Promise<void> {
    if (lookText !== null) this.fluxPrompt = lookText.trim() || this.fluxPrompt;
    this.edenAvatarImageUrl = orNone(dataUrl);
    if (!this.liveOnEden()) return;
    const direct = this.edenDirectStream;
    if (this.edenAvatarImageUrl && this.edenVpsUrl && direct) {
      const [anchor, identity] = await Promise.all([
        this.buildPixelLockedAnchor(direct),
        this.describeAvatarIdentity(),
      ]);
      if (!this.liveOnEden()) return;
      this.edenAvatarIdentityDesc = identity;
      this.wmaSession!.send({ type: 'reset', prompt: this.composedPrompt(), image_url: anchor });
      return;
    }
    this.edenAvatarIdentityDesc = null;
    this.edenAvatarImageUrl = null;
    this.wmaSession!.send({ type: 'reset', prompt: this.composedPrompt(), image_url: null });
  }

  async updateBackground(prompt: string | null, image: string | null): Promise<boolean> {
    this.edenBackgroundPrompt = orNone(prompt);
    this.edenBackgroundImageUrl = orNone(image);
    if (!this.liveOnEden()) return false;
    return this.reAnchorLivePose();
  }

  async reAnchorLivePose(): Promise<boolean> {
    const direct = this.edenDirectStream;
    if (!this.liveOnEden() || !direct) return false;
    if (!this.edenAvatarImageUrl || !this.edenVpsUrl) {
      this.wmaSession!.send({ type: 'reset', prompt: this.composedPrompt(), image_url: null });
      return true;
    }
    const anchor = await this.buildPixelLockedAnchor(direct);
    if (!this.liveOnEden()) return false;
    const reset: EdenControl = { type: 'reset', prompt: this.composedPrompt() };
    if (anchor) reset.image_url = anchor;
    this.wmaSession!.send(reset);
    return anchor !== null;
  }

  disconnect(): Promise<void> {
    this.release();
    return Promise.resolve();
  }

  /** Ends everything, in order; a connect still under way stops at its next step. */
  private release(): void {
    this.attempt += 1;
    this.active = false;
    this.activeEngine = null;
    this.stopKeepAlive();
    this.edenClonedTrack?.stop();
    this.edenDirectStream?.getTracks().forEach((track) => track.stop());
    this.edenClonedTrack = null;
    this.edenDirectStream = null;
    this.edenAvatarIdentityDesc = null;
    this.edenAvatarImageUrl = null;
    this.edenBackgroundPrompt = null;
    this.edenBackgroundImageUrl = null;
    this.edenReconnecting = false;
    this.edenFirst = null;
    this.closeEdenSession();
    this.flux.stop();
    if (this.unloadHandler && this.unloadTarget) {
      this.unloadTarget.removeEventListener('beforeunload', this.unloadHandler);
      this.unloadTarget.removeEventListener('pagehide', this.unloadHandler);
    }
    this.unloadHandler = null;
    const connection = this.connection;
    this.connection = null;
    try {
      connection?.close();
    } catch {
      // Closing is best effort.
    }
  }
}
