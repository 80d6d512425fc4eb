// A studio server that restarted hands out a new access token, and every call still carrying the old
// one is refused with 401. This fetch wrapper heals that: a 401 to a request for the studio server
// that carried a bearer token fetches a new session once (calls refused together share one renewal)
// and sends the request once more with the new token. Other requests pass through untouched.

type Fetch = typeof globalThis.fetch;

export interface SessionRenewal {
  /** The studio server's base URL as the studio uses it now. */
  baseUrl(): string;
  /** Fetches and applies a new session; resolves with its token ('' when none was had). */
  renew(): Promise<string>;
}

function bearerOf(headers: Headers): string {
  const value = headers.get('Authorization') ?? '';
  return value.startsWith('Bearer ') ? value.slice('Bearer '.length) : '';
}

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** True when `url` lies under `base` (a path boundary, not a longer port or host). */
export function isUnderBase(url: string, base: string): boolean {
  const trimmed = base.replace(/\/+$/, '');
  if (!trimmed || !url.startsWith(trimmed)) return false;
  const next = url.charAt(trimmed.length);
  return next === '' || next === '/' || next === '?';
}

/** Whether a body can be sent a second time (a stream is used up by the first send). */
function replayable(body: BodyInit | null | undefined): boolean {
  return !(typeof ReadableStream !== 'undefined' && body instanceof ReadableStream);
}

export function healingFetch(inner: Fetch, renewal: SessionRenewal): Fetch {
  let pending: Promise<string> | null = null;
  const renewOnce = () => {
    pending ??= renewal.renew().finally(() => (pending = null));
    return pending;
  };
  return async (input, init) => {
    const response = await inner(input, init);
    if (response.status !== 401) return response;
    const headers = new Headers(init?.headers);
    const stale = bearerOf(headers);
    if (!stale || !isUnderBase(urlOf(input), renewal.baseUrl()) || !replayable(init?.body)) return response;
    const fresh = await renewOnce().catch(() => '');
    if (!fresh || fresh === stale) return response;
    headers.set('Authorization', `Bearer ${fresh}`);
    return inner(input, { ...init, headers });
  };
}
