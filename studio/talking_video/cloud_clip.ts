// A cloud clip's bytes, fetched through the studio server: the window saves only what the studio
// itself made, so a link to fal's file host would save nothing. The server knows the clip by the
// key its generate reply gave; it never fetches an address the page names.

import { backendUrl, failureMessage, readJsonObject, type FetchPort } from '../core/backend/backend_access';

export const CLIP_PATH = '/api/talking-video/clip';

export interface CloudClipRequest {
  vpsUrl: string;
  authToken: string;
  clipKey: string | undefined;
  signal?: AbortSignal;
}

export async function fetchCloudClip(doFetch: FetchPort, request: CloudClipRequest): Promise<Blob> {
  if (!request.clipKey) throw new Error('the studio server did not offer this clip for download');
  const response = await doFetch(backendUrl(request.vpsUrl, CLIP_PATH), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${request.authToken}` },
    body: JSON.stringify({ clipKey: request.clipKey }),
    signal: request.signal,
  });
  if (!response.ok)
    throw new Error(failureMessage(await readJsonObject(response), `the server answered ${response.status}`));
  const blob = await response.blob();
  if (blob.size === 0) throw new Error('the clip came back empty');
  return blob.type.startsWith('video/') ? blob : new Blob([blob], { type: 'video/mp4' });
}
