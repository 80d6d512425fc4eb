// Pictures as the live engines upload them: portraits and backgrounds downscaled to JPEG data URLs,
// one still of the camera, and upload bodies from files or addresses. Every step but the two named
// below degrades to none (or the unchanged input) so that an engine simply goes on without it.

import type { FetchPort } from '../../core/backend/backend_access';
import { EDEN_FRAME_WIDTH } from './eden_prompt';

/** A decoded picture ready to draw. */
export interface DecodedPicture {
  readonly width: number;
  readonly height: number;
  readonly source: CanvasImageSource;
}

/** A canvas of a fixed size; `context` is null when the platform gives no 2D context. */
export interface PictureCanvas {
  readonly context: Pick<CanvasRenderingContext2D, 'drawImage'> | null;
  toDataURL(type: string, quality: number): string;
}

/** What a camera still needs of a video element. */
export interface StillVideo {
  muted: boolean;
  playsInline: boolean;
  srcObject: MediaProvider | null;
  readonly readyState: number;
  readonly videoWidth: number;
  readonly videoHeight: number;
  play(): Promise<void>;
  pause(): void;
}

export interface PicturePorts {
  /** Decodes an image requested in anonymous cross-origin mode; rejects when it cannot. */
  decodeImage(source: string): Promise<DecodedPicture>;
  createCanvas(width: number, height: number): PictureCanvas;
  createVideo(): StillVideo;
  wait(ms: number): Promise<void>;
  now(): number;
}

export const browserPicturePorts: PicturePorts = {
  decodeImage: (source) =>
    new Promise((resolve, reject) => {
      const image = new Image();
      image.crossOrigin = 'anonymous';
      image.decoding = 'async';
      image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight, source: image });
      image.onerror = () => reject(new Error('image did not decode'));
      image.src = source;
    }),
  createCanvas: (width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return { context: canvas.getContext('2d'), toDataURL: (type, quality) => canvas.toDataURL(type, quality) };
  },
  createVideo: () => document.createElement('video'),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => performance.now(),
};

const UPLOAD_LONG_SIDE = 640;
const UPLOAD_MIN_SIDE = 64;
const UPLOAD_QUALITY = 0.82;

/** The upload size: the longest side at most 640 px, never enlarged, each side at least 64 px. */
export function uploadSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, UPLOAD_LONG_SIDE / Math.max(width, height));
  return {
    width: Math.max(UPLOAD_MIN_SIDE, Math.round(width * scale)),
    height: Math.max(UPLOAD_MIN_SIDE, Math.round(height * scale)),
  };
}

/** A JPEG data URL of the picture at upload size, or the source unchanged when it cannot be made. */
export async function downscaleImageForUpload(
  source: string,
  ports: PicturePorts = browserPicturePorts,
): Promise<string> {
  try {
    const picture = await ports.decodeImage(source);
    const size = uploadSize(picture.width, picture.height);
    const canvas = ports.createCanvas(size.width, size.height);
    if (!canvas.context) return source;
    canvas.context.drawImage(picture.source, 0, 0, size.width, size.height);
    return canvas.toDataURL('image/jpeg', UPLOAD_QUALITY);
  } catch {
    return source;
  }
}

const STILL_POLL_MS = 40;
const STILL_WAIT_LIMIT_MS = 2200;
const STILL_SETTLE_MS = 250;
const STILL_QUALITY = 0.86;
const HAVE_CURRENT_DATA = 2;

const even = (value: number) => Math.round(value / 2) * 2;

/** The still size: at most 832 px wide, both sides even and at least 64 px. */
export function stillSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, EDEN_FRAME_WIDTH / width);
  return {
    width: Math.max(UPLOAD_MIN_SIDE, even(width * scale)),
    height: Math.max(UPLOAD_MIN_SIDE, even(height * scale)),
  };
}

/**
 * One JPEG still of the stream, or none when the camera shows no frame within 2.2 s. The stream's
 * tracks keep running; only the element made for the still is released.
 */
export async function grabCameraStill(
  stream: MediaStream,
  ports: PicturePorts = browserPicturePorts,
): Promise<string | null> {
  const video = ports.createVideo();
  try {
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    await video.play();
    const start = ports.now();
    while (!(video.readyState >= HAVE_CURRENT_DATA && video.videoWidth > 0)) {
      if (ports.now() - start >= STILL_WAIT_LIMIT_MS) break;
      await ports.wait(STILL_POLL_MS);
    }
    if (!video.videoWidth || !video.videoHeight) return null;
    // The first frames of a camera that has just opened are often dark or still adjusting.
    await ports.wait(STILL_SETTLE_MS);
    const size = stillSize(video.videoWidth, video.videoHeight);
    const canvas = ports.createCanvas(size.width, size.height);
    if (!canvas.context) return null;
    canvas.context.drawImage(video as unknown as CanvasImageSource, 0, 0, size.width, size.height);
    return canvas.toDataURL('image/jpeg', STILL_QUALITY);
  } catch {
    return null;
  } finally {
    video.pause();
    video.srcObject = null;
  }
}

/**
 * Binary image data for an upload: a file as it is, an address fetched. A refused fetch gives none;
 * a network failure reaches the caller.
 */
export async function imageSourceToBlob(
  source: Blob | string | null,
  fetch: FetchPort = (input, init) => globalThis.fetch(input, init),
): Promise<Blob | null> {
  if (source === null) return null;
  if (typeof source !== 'string') return source;
  const response = await fetch(source);
  if (!response.ok) return null;
  return response.blob();
}
