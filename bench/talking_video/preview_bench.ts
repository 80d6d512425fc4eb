// In the page: renders one studio preview clip by the chosen path and times it. The speech and the
// portrait come from the caller, so Chromium and the desktop host render exactly the same clip.
import { renderStudioPreviewClip, type PreviewPath } from '../../studio/talking_video/render_preview';

export interface PreviewRun {
  path: PreviewPath;
  renderMs: number;
  durationSec: number;
  bytes: number;
  /** Largest gap between two progress reports: how long the page went without a chance to paint. */
  longestStallMs: number;
}

async function asDataUrl(url: string): Promise<string> {
  const blob = await (await fetch(url)).blob();
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsDataURL(blob);
  });
}

export const previewBench = {
  async render(
    path: PreviewPath,
    portraitUrl: string,
    audioDataUrl: string,
    text: string,
    encoders?: number,
  ): Promise<PreviewRun> {
    const imageDataUrl = await asDataUrl(portraitUrl);
    let last = performance.now();
    let longestStallMs = 0;
    const start = performance.now();
    const clip = await renderStudioPreviewClip(
      { imageDataUrl, spokenText: text, audioDataUrl, burnCaptions: true },
      {
        path,
        encoders,
        onProgress: () => {
          const now = performance.now();
          longestStallMs = Math.max(longestStallMs, now - last);
          last = now;
        },
      },
    );
    const renderMs = performance.now() - start;
    URL.revokeObjectURL(clip.url);
    return { path: clip.path, renderMs, durationSec: clip.durationSec, bytes: clip.blob.size, longestStallMs };
  },
};
