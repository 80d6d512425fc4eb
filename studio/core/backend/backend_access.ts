// What every call to the studio's own service shares: the base URL without trailing slashes, the
// socket address derived from it, the bearer header, JSON bodies, and the user-facing message of a
// failed reply (its `error` field, else the caller's fallback).

export type FetchPort = (input: string, init?: RequestInit) => Promise<Response>;

/** Strips every trailing "/" so that paths can be appended as they are. */
export function backendBase(vpsUrl: string): string {
  return vpsUrl.replace(/\/+$/, '');
}

/** Base URL + path, with the base's trailing slashes removed. */
export function backendUrl(vpsUrl: string, path: string): string {
  return backendBase(vpsUrl) + path;
}

/** The socket address for a path: a leading "https:" becomes "wss:", "http:" becomes "ws:". */
export function backendSocketUrl(vpsUrl: string, path: string): string {
  return backendUrl(vpsUrl, path)
    .replace(/^https:/i, 'wss:')
    .replace(/^http:/i, 'ws:');
}

/** Request headers: JSON content type when there is a body, the bearer header when there is a token. */
export function backendHeaders(token: string | null | undefined, withBody: boolean): Record<string, string> {
  const headers: Record<string, string> = {};
  if (withBody) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

/** Reads a reply body as a JSON object; an unreadable or non-object body counts as an empty object. */
export async function readJsonObject(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = await response.json();
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/** The message a failed reply carries: its non-empty `error` string, else the caller's fallback. */
export function failureMessage(body: Record<string, unknown>, fallback: string): string {
  const error = body.error;
  return typeof error === 'string' && error.trim() ? error : fallback;
}

/** Error of a failed backend call; `message` is user-facing, `status` is 0 when nothing answered. */
export class BackendError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly body: Record<string, unknown> = {},
  ) {
    super(message);
    this.name = 'BackendError';
  }
}

export interface BackendRequest {
  vpsUrl: string;
  path: string;
  /** Sent as a bearer header when non-empty. */
  token?: string | null;
  method?: 'GET' | 'POST';
  /** A JSON object; its presence makes the request a POST with a JSON body unless `method` says otherwise. */
  body?: object;
  /**
   * The caller's message for a failed reply without an `error` field; a function receives the status
   * so that callers can put it in brackets ("… (503)").
   */
  fallback: string | ((status: number) => string);
  signal?: AbortSignal;
  fetch?: FetchPort;
}

/**
 * Sends one request and resolves with the reply's JSON object. A non-success reply rejects with a
 * BackendError carrying the reply's `error` text or the fallback; a network failure rejects with the
 * fallback (status 0). An abort rejects with the platform's AbortError unchanged, so callers can tell
 * cancellation from failure.
 */
export async function requestJson<T = Record<string, unknown>>(request: BackendRequest): Promise<T> {
  const doFetch: FetchPort = request.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const withBody = request.body !== undefined;
  const fallbackFor = (status: number) =>
    typeof request.fallback === 'function' ? request.fallback(status) : request.fallback;
  let response: Response;
  try {
    response = await doFetch(backendUrl(request.vpsUrl, request.path), {
      method: request.method ?? (withBody ? 'POST' : 'GET'),
      headers: backendHeaders(request.token, withBody),
      body: withBody ? JSON.stringify(request.body) : undefined,
      signal: request.signal,
    });
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new BackendError(fallbackFor(0), 0);
  }
  const body = await readJsonObject(response);
  if (!response.ok) throw new BackendError(failureMessage(body, fallbackFor(response.status)), response.status, body);
  return body as T;
}

export function isAbortError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}
