// The GPU worker's HTTP calls, relative to its base URL. No credentials go to the worker: it is the
// user's own rented machine, found through the backend's session lookup.

import { readJsonObject, type FetchPort } from '../../core/backend/backend_access';
import { detailOf } from './worker_session';

export const DEFAULT_HEALTH_GPU = 'NVIDIA RTX 4090';

export interface WorkerHealth {
  gpu: string;
  wsFastPath: boolean;
}

export interface OfferAnswer {
  sdp: string;
  type: RTCSdpType;
  sessionId: string | null;
  gpu: string | null;
}

export function unreachableWorkerMessage(baseUrl: string): string {
  return (
    `Cannot reach your GPU WebRTC Worker at ${baseUrl}. ` +
    'Please verify that your rented GPU pod on RunPod or Vast.ai is running.'
  );
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value : null;
}

export class GpuWorkerApi {
  constructor(
    private readonly fetch: FetchPort,
    readonly baseUrl: string,
    /** The worker's address as the user knows it (the same unless the backend relays the worker). */
    readonly shownUrl: string = baseUrl,
  ) {}

  async health(signal?: AbortSignal): Promise<WorkerHealth> {
    let response: Response;
    try {
      response = await this.fetch(this.baseUrl + '/health', { method: 'GET', signal });
    } catch (error) {
      if (signal?.aborted) throw error;
      throw new Error(unreachableWorkerMessage(this.shownUrl));
    }
    if (!response.ok) throw new Error(unreachableWorkerMessage(this.shownUrl));
    const body = await readJsonObject(response);
    return { gpu: text(body.gpu) ?? DEFAULT_HEALTH_GPU, wsFastPath: body.wsFastPath === true };
  }

  setMode(mode: string): Promise<void> {
    return this.post(
      '/api/set-mode',
      { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ mode }) },
      (status) => `Failed switching GPU mode (${status})`,
    );
  }

  setAvatar(image: Blob): Promise<void> {
    const form = new FormData();
    form.append('image', image, 'avatar.jpg');
    return this.post('/api/set-avatar', { body: form }, (status) => `GPU avatar upload failed (${status})`);
  }

  async offer(description: RTCSessionDescriptionInit, signal?: AbortSignal): Promise<OfferAnswer> {
    let response: Response;
    try {
      response = await this.fetch(this.baseUrl + '/api/offer', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ sdp: description.sdp, type: description.type }),
        signal,
      });
    } catch (error) {
      if (signal?.aborted) throw error;
      throw new Error('GPU WebRTC handshake failed (0)');
    }
    const body = await readJsonObject(response);
    const sdp = text(body.sdp);
    if (!response.ok || !sdp) throw new Error(detailOf(body, `GPU WebRTC handshake failed (${response.status})`));
    return {
      sdp,
      type: (text(body.type) ?? 'answer') as RTCSdpType,
      sessionId: text(body.sessionId),
      gpu: text(body.gpu),
    };
  }

  async resetLock(): Promise<void> {
    try {
      await this.fetch(this.baseUrl + '/api/reset-lock', { method: 'POST' });
    } catch {
      // The socket's "reset-lock" (when open) carries the same request.
    }
  }

  /** Tells the worker to drop a WebRTC session; sent with keepalive so that it outlives the page. */
  dropSession(sessionId: string): void {
    try {
      this.fetch(this.baseUrl + '/api/disconnect/' + encodeURIComponent(sessionId), {
        method: 'POST',
        keepalive: true,
      }).catch(() => {});
    } catch {
      // Nothing to do: the worker ends idle sessions by itself.
    }
  }

  private async post(path: string, init: RequestInit, fallback: (status: number) => string): Promise<void> {
    let response: Response;
    try {
      response = await this.fetch(this.baseUrl + path, { method: 'POST', ...init });
    } catch {
      throw new Error(fallback(0));
    }
    if (response.ok) return;
    throw new Error(detailOf(await readJsonObject(response), fallback(response.status)));
  }
}
