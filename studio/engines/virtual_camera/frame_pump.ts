// Copies a live output frame into its camera message: the VideoFrame's own planes, copied once
// (no canvas, no conversion on the page). The camera worker (camera_worker.ts) does this for every
// frame the socket has room for; these are the messages between it and the page.

import {
  evenSize,
  FRAME_HEADER_BYTES,
  isFramePixelFormat,
  pictureBytes,
  planeLayout,
  RGB_ORDER,
  rgbToI420,
  writeFrameHeader,
} from './camera_frames';

/** The page's record of the worker's per-frame copy-and-send times (the benchmark reads it). */
export const FRAME_MEASURE = 'nuvora-camera-frame';

export type CameraWorkerRequest =
  | { connect: string; protocols: string[] }
  | { text: string }
  | { frames: ReadableStream<VideoFrame> }
  | { frame: VideoFrame }
  | { still: ArrayBuffer }
  | { stopFrames: true }
  | { close: true };

export type CameraWorkerReply = { reply: string } | { closed: true } | { unsupported: string } | { timings: number[] };

export interface TrackProcessorLike {
  readable: ReadableStream<VideoFrame>;
}
export type TrackProcessorConstructor = new (init: { track: MediaStreamTrack }) => TrackProcessorLike;

export function trackProcessor(): TrackProcessorConstructor | null {
  const found = (globalThis as { MediaStreamTrackProcessor?: unknown }).MediaStreamTrackProcessor;
  return typeof found === 'function' ? (found as TrackProcessorConstructor) : null;
}

export function trackProcessorAvailable(): boolean {
  return trackProcessor() !== null && typeof Worker === 'function';
}

// The RGB copy of the last frame, reused: RGB frames are packed to I420 before they are sent.
let rgbScratch: Uint8Array | null = null;

/**
 * The message for one frame, or null when its format cannot be copied as it is. YUV frames go as
 * they are; RGB ones (canvas output) are packed to I420 here, since the socket's throughput, not
 * the copy, is what limits the frame rate.
 */
export async function frameMessage(frame: VideoFrame): Promise<ArrayBuffer | null> {
  const format = frame.format;
  if (!isFramePixelFormat(format)) return null;
  const visible = frame.visibleRect;
  const { width, height } = evenSize(visible?.width ?? frame.displayWidth, visible?.height ?? frame.displayHeight);
  if (width < 2 || height < 2) return null;
  const order = RGB_ORDER[format];
  if (order) {
    const bytes = width * height * 4;
    if (!rgbScratch || rgbScratch.length !== bytes) rgbScratch = new Uint8Array(bytes);
    const rect = { x: visible?.x ?? 0, y: visible?.y ?? 0, width, height };
    await frame.copyTo(rgbScratch, { rect, layout: [{ offset: 0, stride: width * 4 }] });
    const message = new Uint8Array(FRAME_HEADER_BYTES + pictureBytes(width, height, 'I420'));
    writeFrameHeader(message, width, height, 'I420');
    rgbToI420(rgbScratch, width, height, order, message);
    return message.buffer;
  }
  const message = new ArrayBuffer(FRAME_HEADER_BYTES + pictureBytes(width, height, format));
  writeFrameHeader(new Uint8Array(message, 0, FRAME_HEADER_BYTES), width, height, format);
  const rect = { x: visible?.x ?? 0, y: visible?.y ?? 0, width, height };
  await frame.copyTo(new Uint8Array(message), { rect, layout: planeLayout(width, height, format) });
  return message;
}
