// The portrait as an upload body. The composition root passes the shared preparation step; this
// plain default (a file as it is, an address fetched) lets the engines stand alone.

import type { FetchPort } from '../../core/backend/backend_access';

export type ImageSource = File | Blob | string;
export type ImageSourceToBlob = (source: ImageSource | null) => Promise<Blob | null>;

export function plainImageSourceToBlob(fetch: FetchPort): ImageSourceToBlob {
  return async (source) => {
    if (source === null || source === '') return null;
    if (typeof source !== 'string') return source;
    const response = await fetch(source, { method: 'GET' });
    return response.ok ? await response.blob() : null;
  };
}
