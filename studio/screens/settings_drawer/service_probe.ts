// The drawer's connection check: an authorised GET of the backend's health address, so that
// "Connected" means the studio can use the server, not only that something answers. The server
// adds its connection counts to the reply for a holder of the session token. A refused token is
// renewed once and checked again; a reply the browser withholds is told apart from no server by an
// opaque (no-cors) request, which still reaches a live server whose Origin check refused the window.
// Its only output is a short result text; no failure escapes.

import { backendUrl, type FetchPort } from '../../core/backend/backend_access';
import { probedHost } from './service_address';

export const PROBE_CONNECTED = 'Connected to Nuvo Cloud';
export const PROBE_UNEXPECTED = 'Unexpected response';
export const PROBE_UNREACHABLE = 'Server unreachable';
export const PROBE_TOKEN_REFUSED = "The server refused the studio's access token";
export const PROBE_ORIGIN_REFUSED = 'The server does not accept requests from this window (Origin not allowed)';

/** The session token to check with, and a way to get a new one when it is refused. */
export interface ProbeCredentials {
  token: () => Promise<string>;
  renew: () => Promise<string>;
}

type Verdict = 'connected' | 'token' | 'origin' | 'unreachable' | 'unexpected';

const TEXTS: Record<Verdict, string> = {
  connected: PROBE_CONNECTED,
  token: PROBE_TOKEN_REFUSED,
  origin: PROBE_ORIGIN_REFUSED,
  unreachable: PROBE_UNREACHABLE,
  unexpected: PROBE_UNEXPECTED,
};

/** The probe's result followed by the address it probed, e.g. "Connected to Nuvo Cloud · 127.0.0.1:8787". */
export async function checkServiceConnectionAt(
  vpsUrl: string,
  fetchPort: FetchPort,
  credentials: ProbeCredentials,
): Promise<string> {
  return `${await checkServiceConnection(vpsUrl, fetchPort, credentials)} · ${probedHost(vpsUrl)}`;
}

export async function checkServiceConnection(
  vpsUrl: string,
  fetchPort: FetchPort,
  credentials: ProbeCredentials,
): Promise<string> {
  const url = backendUrl(vpsUrl, '/health');
  const token = await credentials.token().catch(() => '');
  let verdict = await probe(url, token, fetchPort);
  if (verdict === 'token') {
    const renewed = await credentials.renew().catch(() => '');
    if (renewed && renewed !== token) verdict = await probe(url, renewed, fetchPort);
  }
  return TEXTS[verdict];
}

async function probe(url: string, token: string, fetchPort: FetchPort): Promise<Verdict> {
  let response: Response;
  try {
    response = await fetchPort(url, { method: 'GET', headers: token ? { Authorization: `Bearer ${token}` } : {} });
  } catch {
    return (await answersAtAll(url, fetchPort)) ? 'origin' : 'unreachable';
  }
  if (response.status === 401) return 'token';
  if (!response.ok) return 'unreachable';
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    // A body that is not JSON means no usable service answered.
    return 'unreachable';
  }
  if (typeof body !== 'object' || body === null || (body as { ok?: unknown }).ok !== true) return 'unexpected';
  return typeof (body as { connections?: unknown }).connections === 'number' ? 'connected' : 'token';
}

async function answersAtAll(url: string, fetchPort: FetchPort): Promise<boolean> {
  try {
    await fetchPort(url, { method: 'GET', mode: 'no-cors' });
    return true;
  } catch {
    return false;
  }
}
