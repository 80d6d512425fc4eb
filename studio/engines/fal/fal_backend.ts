// The studio backend calls of the fal engine: short-lived realtime tokens for the Flux socket, and
// the two Eden helpers (the avatar's identity described as text, and the avatar rendered into the
// user's current camera frame). The helpers never fail: without them the session runs plainly.

import { requestJson, type FetchPort } from '../../core/backend/backend_access';

export interface FalBackend {
  vpsUrl: string;
  token: string;
  fetch: FetchPort;
}

const unauthorized = (status: number) => `Could not authorize the fal live session (${status})`;

/** A realtime token for the scope fal's client asks for. */
export async function falRealtimeToken(backend: FalBackend, app: string): Promise<string> {
  const reply = await requestJson({
    vpsUrl: backend.vpsUrl,
    path: '/api/fal/realtime-token',
    token: backend.token,
    body: { app },
    fallback: unauthorized,
    fetch: backend.fetch,
  });
  const token = typeof reply.token === 'string' ? reply.token : '';
  if (!token) throw new Error(typeof reply.error === 'string' && reply.error ? reply.error : unauthorized(200));
  return token;
}

async function trimmedField(backend: FalBackend, path: string, body: object, field: string): Promise<string | null> {
  try {
    const reply = await requestJson({
      vpsUrl: backend.vpsUrl,
      path,
      token: backend.token,
      body,
      fallback: '',
      fetch: backend.fetch,
    });
    const value = reply[field];
    return typeof value === 'string' && value.trim() ? value.trim() : null;
  } catch {
    return null;
  }
}

export function describeAvatar(backend: FalBackend, avatarImageDataUrl: string): Promise<string | null> {
  return trimmedField(backend, '/api/fal/describe-avatar', { avatarImageDataUrl }, 'description');
}

export interface AnchorRequest {
  webcamFrameDataUrl: string;
  avatarImageDataUrl: string;
  backgroundPrompt: string | null;
  backgroundImageDataUrl: string | null;
}

export function requestEdenAnchor(backend: FalBackend, request: AnchorRequest): Promise<string | null> {
  const background = request.backgroundPrompt?.trim();
  return trimmedField(
    backend,
    '/api/fal/eden-anchor',
    {
      webcamFrameDataUrl: request.webcamFrameDataUrl,
      avatarImageDataUrl: request.avatarImageDataUrl,
      ...(background ? { backgroundPrompt: background } : {}),
      ...(request.backgroundImageDataUrl ? { backgroundImageDataUrl: request.backgroundImageDataUrl } : {}),
    },
    'anchorImageUrl',
  );
}
