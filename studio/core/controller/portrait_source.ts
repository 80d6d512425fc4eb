// A portrait as the fal engine takes it: a data URL. Data URLs pass through, files are read, and
// addresses are fetched; anything that cannot be read gives none.

import type { FetchPort } from '../backend/backend_access';
import type { AvatarSource } from './engine_slots';

export const PORTRAIT_ENCODE_FAILURE = 'Failed to encode portrait image';

export type PortraitToDataUrl = (source: AvatarSource | null) => Promise<string | null>;

export function portraitToDataUrlWith(
  fetch: FetchPort,
  readFileAsDataUrl: (file: Blob) => Promise<string>,
): PortraitToDataUrl {
  return async (source) => {
    if (source === null) return null;
    if (typeof source !== 'string') {
      try {
        return await readFileAsDataUrl(source);
      } catch {
        throw new Error(PORTRAIT_ENCODE_FAILURE);
      }
    }
    if (source.startsWith('data:image/')) return source;
    try {
      const response = await fetch(source);
      if (!response.ok) return null;
      return await readFileAsDataUrl(await response.blob());
    } catch {
      return null;
    }
  };
}
