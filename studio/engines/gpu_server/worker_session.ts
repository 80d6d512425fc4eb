// What the GPU server and frame relay engines share about finding their worker: the backend's
// session lookup that names the worker's base URL, and the socket address built from that URL.

import {
  backendHeaders,
  backendUrl,
  failureMessage,
  readJsonObject,
  type FetchPort,
} from '../../core/backend/backend_access';

export const SESSION_PATH = '/api/personalive/session';

export interface WorkerLocation {
  /** Where the engine sends the worker's calls, without trailing slashes. */
  base: string;
  /** The worker's own address, for what the user is told (the relay's address means nothing to them). */
  shown: string;
}

/**
 * Asks the backend where the worker runs. A `baseUrl` that is a path is the backend's own relay
 * to the worker, taken relative to the backend (so the page only ever speaks to the backend); an
 * absolute one is the worker itself. A
 * failed reply, or one without `baseUrl`, fails with the reply's `error` or `fallback(status)`; no
 * answer at all counts as status 0.
 */
export async function lookupWorkerBase(
  fetch: FetchPort,
  vpsUrl: string,
  token: string,
  fallback: (status: number) => string,
  signal?: AbortSignal,
): Promise<WorkerLocation> {
  let response: Response;
  try {
    response = await fetch(backendUrl(vpsUrl, SESSION_PATH), {
      method: 'GET',
      headers: backendHeaders(token, false),
      signal,
    });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new Error(fallback(0));
  }
  const body = await readJsonObject(response);
  const base = body.baseUrl;
  if (!response.ok || typeof base !== 'string' || !base.trim()) {
    throw new Error(failureMessage(body, fallback(response.status)));
  }
  const trimmed = base.trim().replace(/\/+$/, '');
  const relayed = trimmed.startsWith('/') && !trimmed.startsWith('//');
  const resolved = relayed ? backendUrl(vpsUrl, trimmed) : trimmed;
  const shown = typeof body.workerUrl === 'string' && body.workerUrl.trim() ? body.workerUrl.trim() : resolved;
  return { base: resolved, shown: relayed ? shown : resolved };
}

/** The worker's socket address: "wss://" for an https base, else "ws://", in front of the base without its scheme. */
export function workerSocketUrl(baseUrl: string, path: string): string {
  const secure = /^https:\/\//i.test(baseUrl);
  const bare = baseUrl.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
  return (secure ? 'wss://' : 'ws://') + bare + path;
}

/** The worker's reply as a JSON object, or empty when unreadable; `detail` is its failure text. */
export function detailOf(body: Record<string, unknown>, fallback: string): string {
  const detail = body.detail;
  return typeof detail === 'string' && detail.trim() ? detail : fallback;
}
