// Runs person segmentation beside the camera workers: one frame in flight at a time, at most one
// every MASK_INTERVAL_MS, each shrunk to the mask size in the segmentation worker. The band
// workers keep compositing with the newest mask between updates, so the mask rate never holds up
// the frame rate.

import type { FromSegmenter, ToSegmenter } from './segmenter_messages';
import type { PersonMask } from './composite';

/** 15 masks a second: a moving edge lags at most two camera frames behind the picture. */
export const MASK_INTERVAL_MS = 66;
/** The model's own input size (landscape selfie model). */
export const MASK_WIDTH = 256;
export const MASK_HEIGHT = 144;

export interface SegmenterWorkerLike {
  postMessage(message: ToSegmenter, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromSegmenter>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface PersonSegmenterOptions {
  createWorker?: () => SegmenterWorkerLike;
  now?: () => number;
  onMask: (mask: PersonMask) => void;
  /** Called once when the model cannot load or run; no more frames are taken. */
  onFailed: (message: string) => void;
}

function createSegmenterWorker(): SegmenterWorkerLike {
  return new Worker(new URL('./segmenter_worker.ts', import.meta.url), { type: 'module' });
}

export class PersonSegmenter {
  private worker: SegmenterWorkerLike | null = null;
  private ready = false;
  private busy = false;
  private failed = false;
  private lastSentAt = -Infinity;
  private readonly now: () => number;

  constructor(private readonly options: PersonSegmenterOptions) {
    this.now = options.now ?? (() => performance.now());
  }

  /** Starts loading the model (once); frames are taken when it is ready. */
  start(): void {
    if (this.worker || this.failed) return;
    try {
      const worker = (this.options.createWorker ?? createSegmenterWorker)();
      worker.onmessage = (event) => this.onMessage(event.data);
      worker.onerror = (event) => this.fail(event.message || 'The segmentation worker stopped.');
      worker.postMessage({ type: 'load', width: MASK_WIDTH, height: MASK_HEIGHT });
      this.worker = worker;
    } catch (error) {
      this.fail(error instanceof Error ? error.message : String(error));
    }
  }

  /** Whether a frame offered now would be taken. */
  wants(): boolean {
    return this.ready && !this.busy && !this.failed && this.now() - this.lastSentAt >= MASK_INTERVAL_MS;
  }

  /** Takes `frame` (transferring it) when it wants one; otherwise the caller keeps it. */
  offer(frame: VideoFrame, time: number): boolean {
    if (!this.wants() || !this.worker) return false;
    this.busy = true;
    this.lastSentAt = this.now();
    this.worker.postMessage({ type: 'frame', frame, time }, [frame]);
    return true;
  }

  get loaded(): boolean {
    return this.ready;
  }

  stop(): void {
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
    this.busy = false;
  }

  private onMessage(message: FromSegmenter): void {
    if (message.type === 'ready') {
      this.ready = true;
      return;
    }
    if (message.type === 'failed') {
      this.fail(message.message);
      return;
    }
    this.busy = false;
    this.options.onMask({ width: message.width, height: message.height, data: message.data });
  }

  private fail(message: string): void {
    if (this.failed) return;
    this.failed = true;
    this.stop();
    console.warn(`Person segmentation unavailable: ${message}`);
    this.options.onFailed(message);
  }
}
