// The portrait as an upload body, through the shared preparation step (a file as it is, an address
// fetched through the engine's own fetch port).

import type { FetchPort } from '../../core/backend/backend_access';
import { imageSourceToBlob } from '../preparation/pictures';

export type ImageSource = File | Blob | string;
export type ImageSourceToBlob = (source: ImageSource | null) => Promise<Blob | null>;

export function plainImageSourceToBlob(fetch: FetchPort): ImageSourceToBlob {
  // An empty address means no portrait, as a missing one does.
  return (source) => imageSourceToBlob(source === '' ? null : source, (input, init) => fetch(input, init));
}
