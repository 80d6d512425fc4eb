// The output page for OBS's browser source and any browser. The studio asks its server for a
// watch-only key (never the session token) and shows the page's address with it; while there is
// an address, the live output feeds the page's viewers, and nothing (a neutral frame on the page)
// while the studio is not live. Revoking the key cuts every viewer off and clears the address.

import { backendHeaders, backendUrl, readJsonObject, type FetchPort } from '../backend/backend_access';
import { OUTPUT_PAGE_OFF, type OutputPageState } from './other_apps_state';
import type { StateStore } from './state_store';
import type { StudioState, ToastTone } from './studio_state';

/** The studio's side of the page's signalling: the live output offered to each viewer. */
export interface OutputFeed {
  setStream(stream: MediaStream | null): void;
  stop(): void;
}

export type OpenOutputFeed = (socketUrl: () => string, token: () => string) => OutputFeed;

export interface OutputPageContext {
  store: StateStore<StudioState>;
  fetch: FetchPort;
  socketUrl(): string;
  notify(text: string, tone?: ToastTone): void;
}

export const OUTPUT_PAGE_UNREACHABLE =
  'The output page needs the studio server. Check that nuvora-server is running and the service address points at it.';

export class OutputPage {
  private feed: OutputFeed | null = null;
  private unsubscribe: (() => void) | null = null;

  constructor(
    private readonly ctx: OutputPageContext,
    private readonly openFeed: OpenOutputFeed | undefined,
  ) {}

  private get studio(): StudioState {
    return this.ctx.store.getSnapshot();
  }

  private set(state: OutputPageState): void {
    this.ctx.store.update({ outputPage: state });
  }

  /** Asks the server for the page's address and starts feeding it. */
  async show(): Promise<void> {
    if (!this.openFeed) {
      this.set({ ...OUTPUT_PAGE_OFF, status: 'unavailable', problem: 'This window cannot feed the output page.' });
      return;
    }
    this.set({ ...OUTPUT_PAGE_OFF, status: 'asking' });
    const reply = await this.call('/api/output/key');
    const path = reply && typeof reply.path === 'string' ? reply.path : '';
    if (!path) return this.set({ ...OUTPUT_PAGE_OFF, status: 'unavailable', problem: OUTPUT_PAGE_UNREACHABLE });
    this.set({ status: 'on', address: backendUrl(this.studio.settings.vpsUrl, path), problem: '' });
    if (!this.feed) {
      this.feed = this.openFeed(
        () => this.ctx.socketUrl(),
        () => this.studio.accessToken,
      );
      this.unsubscribe = this.ctx.store.subscribe(() => this.feed?.setStream(this.studio.aiStream));
    }
    this.feed.setStream(this.studio.aiStream);
  }

  /** Revokes the key: the address stops working and every viewer is cut off. */
  async revoke(): Promise<void> {
    this.stopFeed();
    const reply = await this.call('/api/output/revoke');
    if (!reply) return this.set({ ...OUTPUT_PAGE_OFF, status: 'unavailable', problem: OUTPUT_PAGE_UNREACHABLE });
    this.set(OUTPUT_PAGE_OFF);
    this.ctx.notify('The output page address no longer works', 'info');
  }

  /** The studio closes: viewers are let go (the key stays until revoked). */
  stopFeed(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.feed?.stop();
    this.feed = null;
  }

  private async call(path: string): Promise<Record<string, unknown> | null> {
    try {
      const response = await this.ctx.fetch(backendUrl(this.studio.settings.vpsUrl, path), {
        method: 'POST',
        headers: backendHeaders(this.studio.accessToken, true),
        body: '{}',
      });
      return response.ok ? await readJsonObject(response) : null;
    } catch {
      return null;
    }
  }
}
