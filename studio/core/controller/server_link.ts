// Keeps the studio in step with the studio server the desktop host watches: polls the host's report,
// shows it (a failure stays on screen until the server answers), fetches a new session whenever a
// server came to answer, and joins the room again with the new token. Outside the desktop host there
// is no report, and nothing here runs.

import { isAnswering, isWatchedAddress, parseServerStatus, type ServerStatus } from '../backend/server_status';
import type { StateStore } from './state_store';
import type { StudioState } from './studio_state';
import type { TimerPort } from './timer_port';

/** Sends a command to the desktop host; rejects outside it. */
export type HostCommand = (name: string) => Promise<unknown>;

export const SERVER_POLL_MS = 1000;

export interface ServerLinkContext {
  store: StateStore<StudioState>;
  timers: TimerPort;
  command: HostCommand | null;
  /** Fetches and applies a new session. */
  renewSession: () => Promise<unknown>;
  /** Joins the room again when the user is in one. */
  rejoinRoom: () => void;
}

export class ServerLink {
  private timer: unknown = null;
  private stopped = false;
  private lastGeneration: number | null = null;

  constructor(private readonly ctx: ServerLinkContext) {}

  start(): void {
    if (this.ctx.command) void this.poll();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.ctx.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  /** The banner's Retry: the host starts its own server unless one answers. */
  async retry(): Promise<void> {
    await this.ask('restart_server');
  }

  private async poll(): Promise<void> {
    const alive = await this.ask('server_status');
    if (!alive || this.stopped) return;
    this.timer = this.ctx.timers.setTimeout(() => void this.poll(), SERVER_POLL_MS);
  }

  /** False when there is no host to ask (a plain browser). */
  private async ask(name: string): Promise<boolean> {
    const { command } = this.ctx;
    if (!command) return false;
    let reply: unknown;
    try {
      reply = await command(name);
    } catch {
      return false;
    }
    const status = parseServerStatus(reply);
    if (status && !this.stopped) this.apply(status);
    return true;
  }

  private apply(status: ServerStatus): void {
    const { store } = this.ctx;
    const state = store.getSnapshot();
    if (!isWatchedAddress(state.settings.vpsUrl, status.address)) {
      if (state.server !== null) store.update({ server: null });
      return;
    }
    store.update({ server: status });
    if (!isAnswering(status.phase) || status.generation === this.lastGeneration) return;
    // The first server seen needs a session only when the start-up one found none.
    const needsSession = this.lastGeneration !== null || !state.accessToken;
    this.lastGeneration = status.generation;
    if (needsSession) void this.ctx.renewSession().then(() => this.ctx.rejoinRoom());
  }
}
