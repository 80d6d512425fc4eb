// The Decart live engine: a thin adapter over Decart's realtime client. It resolves a credential,
// opens one session with the initial prompt and portrait, turns the session's states, statistics
// and errors into the studio's engine callbacks, and forwards live prompt and portrait changes.

import type { FetchPort } from '../../core/backend/backend_access';
import type {
  AvatarSource,
  DecartConnectOptions,
  DecartLiveEngineSlot,
  LiveEngineCallbacks,
} from '../../core/controller/engine_slots';
import { resolveDecartCredential } from './decart_credential';
import { decartModel, decartTelemetry } from './decart_models';
import type { DecartInitialState, DecartRealtime, DecartSession } from './decart_realtime';

export const DECART_SESSION_ERROR = 'Decart realtime session error.';
/** The rejection of a connect that was overtaken by a disconnect; nobody is waiting for its message. */
export const DECART_CONNECT_STOPPED = 'The Decart session was stopped before it connected.';

export interface DecartLiveEngineOptions {
  fetch?: FetchPort;
  /** Loads Decart's client; by default the real one, on first use. */
  loadRealtime?: () => Promise<DecartRealtime>;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

/** How long the client may take to open a session before the user is told Decart cannot be reached. */
export const DECART_REACH_LIMIT_MS = 10_000;
const UNREACHABLE_PREFIX = "Could not reach Decart's realtime service: ";
// The client's words for a service it could not reach (its socket closing abnormally, a failed fetch).
const UNREACHABLE_ERROR = /websocket|network|failed to fetch|timed? ?out|1006/i;

export function decartUnreachableMessage(error: unknown): string | null {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return UNREACHABLE_ERROR.test(message) ? UNREACHABLE_PREFIX + message : null;
}

const loadSdk = () => import('./decart_sdk').then((module) => module.decartSdk);

export class DecartLiveEngine implements DecartLiveEngineSlot {
  private rtClient: DecartSession | null = null;
  /** Counts connects and disconnects; a session that opens for an older one is closed at once. */
  private attempt = 0;
  private readonly fetch: FetchPort;
  private readonly loadRealtime: () => Promise<DecartRealtime>;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(options: DecartLiveEngineOptions = {}) {
    this.fetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.loadRealtime = options.loadRealtime ?? loadSdk;
    this.setTimer = options.setTimeout ?? ((run, ms) => globalThis.setTimeout(run, ms));
    this.clearTimer = options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number));
  }

  /**
   * The client retries an unreachable service for half a minute and then says only "WebSocket
   * closed"; the user hears within DECART_REACH_LIMIT_MS, in words. A session that opens after the
   * limit is closed at once.
   */
  private withinReach(opening: Promise<DecartSession>): Promise<DecartSession> {
    let late = false;
    let timer: unknown;
    const limit = new Promise<never>((_, reject) => {
      timer = this.setTimer(() => {
        late = true;
        reject(new Error(`${UNREACHABLE_PREFIX}no answer within ${DECART_REACH_LIMIT_MS / 1000} s.`));
      }, DECART_REACH_LIMIT_MS);
    });
    opening.then(
      (session) => late && closeQuietly(session),
      () => undefined,
    );
    const answered = opening.catch((error: unknown) => {
      throw new Error(decartUnreachableMessage(error) ?? (error instanceof Error ? error.message : String(error)));
    });
    return Promise.race([answered, limit]).finally(() => this.clearTimer(timer));
  }

  resolveCredential(apiKey: string, useProxy: boolean, vpsUrl: string, token: string | null): Promise<string> {
    return resolveDecartCredential(this.fetch, apiKey, useProxy, vpsUrl, token);
  }

  async connect(options: DecartConnectOptions & LiveEngineCallbacks): Promise<void> {
    this.disconnect();
    const attempt = this.attempt;
    const current = () => attempt === this.attempt;
    const model = decartModel(options.modelId);
    const realtime = await this.loadRealtime();
    if (!current()) throw new Error(DECART_CONNECT_STOPPED);
    const initialState: DecartInitialState = {};
    const prompt = options.prompt.trim();
    if (prompt) initialState.prompt = { text: prompt, enhance: options.enhancePrompt };
    if (options.avatarImage) initialState.image = options.avatarImage;
    const session = await this.withinReach(
      realtime.connect(options.apiKey, options.localStream, {
        model,
        mirror: options.mirror,
        initialState,
        onRemoteStream: (stream) => {
          if (current()) options.onRemoteStream(stream);
        },
        onConnectionChange: (state) => {
          if (current()) options.onStatus(String(state));
        },
      }),
    );
    if (!current()) {
      // Torn down while the client was connecting (it cannot be cancelled): close what it opened.
      closeQuietly(session);
      throw new Error(DECART_CONNECT_STOPPED);
    }
    session.on('stats', (stats) => {
      if (!current()) return;
      const { fps, latencyMs } = decartTelemetry(stats, model);
      options.onTelemetry(fps, latencyMs);
    });
    session.on('error', (error) => {
      if (!current()) return;
      const message = error?.message;
      options.onError(typeof message === 'string' && message.trim() ? message : DECART_SESSION_ERROR);
    });
    this.rtClient = session;
  }

  private connected(): DecartSession | null {
    const session = this.rtClient;
    return session?.isConnected() ? session : null;
  }

  async updatePrompt(text: string, enhance: boolean): Promise<void> {
    await this.connected()?.setPrompt(text, { enhance });
  }

  async updateAvatarImage(image: AvatarSource | null): Promise<void> {
    await this.connected()?.setImage(image);
  }

  async replaceCameraTrack(track: MediaStreamTrack): Promise<void> {
    await this.connected()?.replaceVideoTrack(track);
  }

  getSubscribeToken(): string | null {
    return this.rtClient?.getSubscribeToken() ?? null;
  }

  isConnected(): boolean {
    return this.connected() !== null;
  }

  disconnect(): void {
    this.attempt += 1;
    const session = this.rtClient;
    this.rtClient = null;
    if (session) closeQuietly(session);
  }
}

function closeQuietly(session: DecartSession): void {
  try {
    session.disconnect();
  } catch {
    // Closing is best effort; the session is forgotten either way.
  }
}
