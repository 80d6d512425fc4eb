// The drawer's connection check: one plain GET of the backend's health address. Its only output is
// a short result text; nothing is retried and no failure escapes.

import { backendUrl, type FetchPort } from '../../core/backend/backend_access';
import { probedHost } from './service_address';

export const PROBE_CONNECTED = 'Connected to Nuvo Cloud';
export const PROBE_UNEXPECTED = 'Unexpected response';
export const PROBE_UNREACHABLE = 'Server unreachable';

/** The probe's result followed by the address it probed, e.g. "Connected to Nuvo Cloud · 127.0.0.1:8787". */
export async function checkServiceConnectionAt(vpsUrl: string, fetchPort: FetchPort): Promise<string> {
  return `${await checkServiceConnection(vpsUrl, fetchPort)} · ${probedHost(vpsUrl)}`;
}

export async function checkServiceConnection(vpsUrl: string, fetchPort: FetchPort): Promise<string> {
  try {
    const response = await fetchPort(backendUrl(vpsUrl, '/health'), { method: 'GET' });
    if (!response.ok) return PROBE_UNREACHABLE;
    const body: unknown = JSON.parse(await response.text());
    const ok = typeof body === 'object' && body !== null && (body as { ok?: unknown }).ok === true;
    return ok ? PROBE_CONNECTED : PROBE_UNEXPECTED;
  } catch {
    // A network failure and a body that is not JSON both mean no usable service answered.
    return PROBE_UNREACHABLE;
  }
}
