// The local studio preview clip: the portrait over its own blurred backdrop, slowly zooming and
// drifting, with a voice-level meter and optionally the spoken words burnt in, 1280×720 WebM.

import { renderFastPreview, type FastRenderJob, type RenderedClip } from './preview_fast';
import { paintBackdrop, type PortraitImage, type PreviewScene } from './preview_frame';
import { PREVIEW_HEIGHT, PREVIEW_WIDTH, wordsOf } from './preview_plan';
import { renderRealtimePreview } from './preview_realtime';

export const PORTRAIT_DECODE_MESSAGE = 'Could not decode uploaded portrait image.';
export const NO_CANVAS_MESSAGE = '2D canvas unavailable for preview video render.';

export type PreviewPath = 'fast' | 'realtime';

declare global {
  interface Window {
    /** Set by automation to pick the preview renderer (benchmarks compare both in the studio). */
    nuvoraPreviewPath?: PreviewPath;
  }
}

export interface PreviewClipInput {
  imageDataUrl: string;
  spokenText: string;
  audioDataUrl: string | null;
  burnCaptions: boolean;
}

export interface PreviewRenderOptions {
  /** Share of the frames rendered, 0 to 1. */
  onProgress?: (fraction: number) => void;
  /** Cancels the render: it then fails with an AbortError and nothing is kept. */
  signal?: AbortSignal;
  /** Which renderer; by default the faster one where the web view has its encoders. */
  path?: 'auto' | PreviewPath;
  /** The fast path's number of video encoders side by side (benchmarks); by default from the cores. */
  encoders?: number;
}

export interface PreviewClip {
  url: string;
  durationSec: number;
  blob: Blob;
  path: PreviewPath;
}

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

export function decodePortrait(dataUrl: string): Promise<PortraitImage> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () =>
      image.naturalWidth > 0 && image.naturalHeight > 0
        ? resolve({ image, width: image.naturalWidth, height: image.naturalHeight })
        : reject(new Error(PORTRAIT_DECODE_MESSAGE));
    image.onerror = () => reject(new Error(PORTRAIT_DECODE_MESSAGE));
    image.src = dataUrl;
  });
}

function canvas2d(width: number, height: number) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(NO_CANVAS_MESSAGE);
  return { canvas, ctx };
}

export async function renderStudioPreviewClip(
  input: PreviewClipInput,
  options: PreviewRenderOptions = {},
): Promise<PreviewClip> {
  const started = performance.now();
  const portrait = await decodePortrait(input.imageDataUrl);
  const { canvas, ctx } = canvas2d(PREVIEW_WIDTH, PREVIEW_HEIGHT);
  const backdrop = canvas2d(PREVIEW_WIDTH, PREVIEW_HEIGHT);
  paintBackdrop(backdrop.ctx, portrait, PREVIEW_WIDTH, PREVIEW_HEIGHT);
  const words = wordsOf(input.spokenText);
  const scene: PreviewScene = { portrait, backdrop: backdrop.canvas, captionWords: input.burnCaptions ? words : null };
  const job: FastRenderJob = {
    scene,
    canvas,
    ctx,
    spokenText: input.spokenText,
    audioDataUrl: input.audioDataUrl,
    onProgress: options.onProgress ?? (() => undefined),
    signal: options.signal,
    encoders: options.encoders,
  };
  const path = options.path ?? globalThis.window?.nuvoraPreviewPath ?? 'auto';
  let rendered: RenderedClip;
  let used: PreviewPath = 'fast';
  if (path === 'realtime') {
    rendered = await renderRealtimePreview(job);
    used = 'realtime';
  } else {
    try {
      rendered = await renderFastPreview(job);
    } catch (error) {
      // A web view without the encoders, or whose encoder fails, still gets its clip in real time.
      if (path === 'fast' || isAbort(error)) throw error;
      rendered = await renderRealtimePreview(job);
      used = 'realtime';
    }
  }
  // For automation and benchmarks: how long the clip took and which renderer made it.
  performance.measure('nuvora:preview-render', {
    start: started,
    detail: { path: used, durationSec: rendered.durationSec },
  });
  return {
    url: URL.createObjectURL(rendered.blob),
    durationSec: rendered.durationSec,
    blob: rendered.blob,
    path: used,
  };
}
