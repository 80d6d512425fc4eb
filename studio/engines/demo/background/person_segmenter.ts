// Runs person segmentation beside the camera workers: one frame in flight at a time, at most one
// every MASK_INTERVAL_MS, each shrunk to the mask size in the segmentation worker. The band
// workers keep compositing with the newest mask between updates, so the mask rate never holds up
// the frame rate. Two roads run the same model: MediaPipe's segmenter where the engine gives
// WebGL, and LiteRT's WebAssembly on raw tensors where it does not; the next road is tried when one
// cannot load or run.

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
  /** The roads in order of preference (default: the WebGL road, then the WebGL-free one). */
  createWorkers?: readonly (() => SegmenterWorkerLike)[];
  now?: () => number;
  onMask: (mask: PersonMask) => void;
  /** Called once when no road can load or run the model; no more frames are taken. */
  onFailed: (message: string) => void;
}

const SEGMENTER_ROADS: readonly (() => SegmenterWorkerLike)[] = [
  () => new Worker(new URL('./segmenter_worker.ts', import.meta.url), { type: 'module' }),
  // A classic worker: the WebAssembly runtime loads its script with importScripts.
  () => new Worker(new URL('./segmenter_wasm_worker.ts', import.meta.url)),
];

export class PersonSegmenter {
  private worker: SegmenterWorkerLike | null = null;
  private ready = false;
  private busy = false;
  private failed = false;
  private lastSentAt = -Infinity;
  private road = 0;
  private readonly roads: readonly (() => SegmenterWorkerLike)[];
  private readonly now: () => number;

  constructor(private readonly options: PersonSegmenterOptions) {
    this.now = options.now ?? (() => performance.now());
    this.roads = options.createWorkers ?? SEGMENTER_ROADS;
  }

  /** Starts loading the model (once); frames are taken when it is ready. */
  start(): void {
    if (this.worker || this.failed) return;
    try {
      const worker = this.roads[this.road]();
      worker.onmessage = (event) => this.onMessage(worker, event.data);
      worker.onerror = (event) => this.roadFailed(worker, event.message || 'The segmentation worker stopped.');
      worker.postMessage({ type: 'load', width: MASK_WIDTH, height: MASK_HEIGHT });
      this.worker = worker;
    } catch (error) {
      this.roadFailed(null, error instanceof Error ? error.message : String(error));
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
    this.lastSentAt = -Infinity;
  }

  private onMessage(worker: SegmenterWorkerLike, message: FromSegmenter): void {
    if (worker !== this.worker) return; // a road already left behind
    if (message.type === 'ready') {
      this.ready = true;
      return;
    }
    if (message.type === 'failed') {
      this.roadFailed(worker, message.message);
      return;
    }
    this.busy = false;
    this.options.onMask({ width: message.width, height: message.height, data: message.data });
  }

  /** Moves on to the next road, or gives up when this was the last. */
  private roadFailed(worker: SegmenterWorkerLike | null, message: string): void {
    if (this.failed || (worker && worker !== this.worker)) return;
    if (this.road + 1 >= this.roads.length) {
      this.fail(message);
      return;
    }
    console.info(`Person segmentation road ${this.road + 1} unavailable (${message}); trying the next.`);
    this.stop();
    this.road += 1;
    this.start();
  }

  private fail(message: string): void {
    if (this.failed) return;
    this.failed = true;
    this.stop();
    console.warn(`Person segmentation unavailable: ${message}`);
    this.options.onFailed(message);
  }
}
