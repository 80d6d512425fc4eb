// The message loop every segmentation worker runs: load a road once, then turn each frame it is
// given into a mask of confidence bytes, one at a time. A failure is reported, never thrown away.

import type { FromSegmenter, ToSegmenter } from './segmenter_messages';
import { FrameShrinker } from './segment_input';

/** One way of running the selfie model on a small RGBA picture. */
export interface SegmenterRoad {
  load(width: number, height: number): Promise<void>;
  /** Mask bytes (person confidence × 255), one per pixel of `image`, row by row. */
  segment(image: ImageData, time: number): Uint8Array<ArrayBuffer> | Promise<Uint8Array<ArrayBuffer>>;
}

export interface WorkerScope {
  onmessage: ((event: MessageEvent<ToSegmenter>) => void) | null;
  postMessage: (message: FromSegmenter, transfer?: Transferable[]) => void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function serveSegmenter(scope: WorkerScope, road: SegmenterRoad): void {
  let shrinker: FrameShrinker | null = null;

  async function load(width: number, height: number): Promise<void> {
    const started = performance.now();
    await road.load(width, height);
    shrinker = new FrameShrinker(width, height);
    scope.postMessage({ type: 'ready', loadMs: performance.now() - started });
  }

  async function segment(frame: VideoFrame, time: number): Promise<void> {
    const started = performance.now();
    let image: ImageData;
    try {
      image = await shrinker!.pixels(frame);
    } finally {
      frame.close();
    }
    const data = await road.segment(image, time);
    const { width, height } = shrinker!;
    scope.postMessage({ type: 'mask', width, height, data, ms: performance.now() - started }, [data.buffer]);
  }

  const fail = (error: unknown) => scope.postMessage({ type: 'failed', message: messageOf(error) });

  scope.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'load') {
      load(message.width, message.height).catch(fail);
      return;
    }
    if (!shrinker) {
      message.frame.close();
      return;
    }
    segment(message.frame, message.time).catch(fail);
  };
}
