// Pictures the studio only ever shows small (persona cards and quick portraits, the brand mark) are
// also built at the size they are shown: a 1024-pixel picture on screen keeps 4 MiB of decoded pixels.
// The build writes each one under /thumbs/ with the same name; the full size stays where it is, for
// engines that are sent the picture itself (the portrait of a talking video, the Demo Preview avatar).

export interface ThumbnailRule {
  /** Folder (with a trailing slash) or single file under the public root, as served. */
  source: string;
  /** Longest side of the thumbnail in pixels: twice the largest size it is shown at. */
  size: number;
}

export const THUMBNAIL_RULES: readonly ThumbnailRule[] = Object.freeze([
  // Inspector cards are at most ~160 px wide; quick portraits 40 px.
  { source: '/personas/', size: 320 },
  // The top bar shows the logo at 28 px; the favicon at 16–32.
  { source: '/logo.png', size: 64 },
]);

const THUMBS_ROOT = '/thumbs';

export function thumbnailRuleFor(path: string): ThumbnailRule | null {
  // Plain names only: no dots but the extension's, so no address can climb out of the public root.
  if (!/^(\/[\w-]+)+\.(jpe?g|png)$/i.test(path)) return null;
  return THUMBNAIL_RULES.find((r) => (r.source.endsWith('/') ? path.startsWith(r.source) : path === r.source)) ?? null;
}

/** The shown-size copy of a public picture, or the picture itself when none is built. */
export function thumbnailUrl(path: string): string {
  return thumbnailRuleFor(path) ? THUMBS_ROOT + path : path;
}

/** The picture a /thumbs/ address was built from, or null for any other address. */
export function thumbnailSource(url: string): string | null {
  if (!url.startsWith(THUMBS_ROOT + '/')) return null;
  const source = url.slice(THUMBS_ROOT.length);
  return thumbnailRuleFor(source) ? source : null;
}
