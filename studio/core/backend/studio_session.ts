// The session bootstrap: the studio asks its backend, without credentials, for an access token and
// the availability record. Whatever goes wrong, the studio carries on in demo mode with no token.

import { requestJson, type FetchPort } from './backend_access';
import { NO_PROVIDERS, parseAvailability, type ProviderAvailability } from './provider_availability';

export const SESSION_PATH = '/api/session';

export interface StudioSession {
  accessToken: string;
  providers: ProviderAvailability;
  /** The backend gave no session: it could not be reached, or what answered is not a studio server. */
  unreachable?: boolean;
}

export const DEMO_SESSION: Readonly<StudioSession> = Object.freeze({ accessToken: '', providers: NO_PROVIDERS });

/** Reads a session reply; a reply without a text token is not a session. */
export function parseSession(body: Record<string, unknown>): StudioSession | null {
  if (typeof body.accessToken !== 'string') return null;
  return { accessToken: body.accessToken, providers: parseAvailability(body.providers) };
}

/** Never rejects: every failure yields the demo session. */
export async function fetchStudioSession(vpsUrl: string, fetch?: FetchPort): Promise<StudioSession> {
  try {
    const body = await requestJson({ vpsUrl, path: SESSION_PATH, method: 'GET', fallback: '', fetch });
    return parseSession(body) ?? { ...DEMO_SESSION, providers: { ...NO_PROVIDERS }, unreachable: true };
  } catch {
    return { ...DEMO_SESSION, providers: { ...NO_PROVIDERS }, unreachable: true };
  }
}
