// The credential a Decart session opens with: a short-lived token from the studio backend when it
// is asked to act as the proxy, else the API key typed in Settings.

import { backendHeaders, backendUrl, type FetchPort } from '../../core/backend/backend_access';

export const MISSING_DECART_KEY = 'Add your Decart API key in Settings (or switch to Demo Preview mode).';
export const MISSING_DECART_TOKEN = 'VPS token response did not include an apiKey or token.';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The server's own words: the `error` of a JSON reply, else the body as it came. */
function replyText(body: string): string {
  try {
    const parsed = JSON.parse(body) as unknown;
    const error = (parsed as Record<string, unknown> | null)?.error;
    if (typeof error === 'string' && error.trim()) return error.trim();
  } catch {
    // Not JSON: the text itself is the message.
  }
  return body.trim();
}

export async function resolveDecartCredential(
  fetch: FetchPort,
  apiKey: string,
  useProxy: boolean,
  vpsUrl: string,
  token: string | null,
): Promise<string> {
  if (useProxy && vpsUrl) {
    const response = await fetch(backendUrl(vpsUrl, '/api/decart/token'), {
      method: 'POST',
      headers: backendHeaders(token, false),
    });
    if (!response.ok) {
      const body = replyText(await response.text().catch(() => ''));
      throw new Error(`VPS token proxy returned ${response.status}${body ? `: ${body}` : ''}`);
    }
    const reply = (await response.json()) as Record<string, unknown> | null;
    const credential = text(reply?.apiKey) || text(reply?.token);
    if (!credential) throw new Error(MISSING_DECART_TOKEN);
    return credential;
  }
  const key = apiKey.trim();
  if (!key) throw new Error(MISSING_DECART_KEY);
  return key;
}
