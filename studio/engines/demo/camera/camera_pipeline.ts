// Filters camera frames off the main thread. Frames are read from the camera track (a clone, so
// that stopping here never stops the camera), one at a time: while workers are busy with a frame,
// only the newest waiting frame is kept. Every worker filters one band of rows; when all bands of
// a frame are back they replace the previous processed frame, which the renderer then draws.

import type { BandTimings, FromWorker, ToWorker } from './camera_messages';
import type { FilterStage } from '../look/filter_functions';
import type { Tint } from '../look/tint';
import { PersonSegmenter, type PersonSegmenterOptions } from '../background/person_segmenter';
import type { PersonMask } from '../background/composite';

export interface WorkerLike {
  postMessage(message: ToWorker, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromWorker>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

/** A look the workers can run: its filter stages and its tint (none when not painted). */
export interface PipelineLook {
  stages: FilterStage[];
  tint: Tint | null;
}

export interface ProcessedFrame {
  seq: number;
  /** Generation of the look the frame was filtered with (the oldest over its bands). */
  generation: number;
  bands: { y: number; image: ImageData; worker: number }[];
  /** When the frame was read from the camera and when its last band came back (`now` clock). */
  readAt: number;
  doneAt: number;
  timings: BandTimings[];
}

export interface CameraPipelineOptions {
  width: number;
  height: number;
  /** Number of band workers (default: 2, or 1 on a single core). */
  workers?: number;
  createWorker?: () => WorkerLike;
  /** The frame stream of a video track, or null where the browser cannot provide one. */
  openFrames?: (track: MediaStreamTrack) => ReadableStream<VideoFrame> | null;
  now?: () => number;
  forceDrawnCopy?: boolean;
  /** Wraps a band's RGBA bytes as image data (default: the browser's ImageData). */
  makeImage?: (pixels: ArrayBuffer, width: number, height: number) => ImageData;
  /** The person segmenter (default: the segmentation worker). */
  createSegmenter?: (options: PersonSegmenterOptions) => PersonSegmenter;
  /** Called once when backgrounds cannot be replaced (the model failed to load or run). */
  onBackgroundFailed?: (message: string) => void;
  /** Called when the first person mask goes out with a new background: it is on screen now. */
  onBackgroundShown?: () => void;
  /** Called with every completed frame (benchmarks read the timings). */
  onFrame?: (frame: ProcessedFrame) => void;
}

type ProcessorConstructor = new (init: { track: MediaStreamTrack; maxBufferSize?: number }) => {
  readable: ReadableStream<VideoFrame>;
};

/** The browser's own frame stream (MediaStreamTrackProcessor), or null where it is missing. */
export function openTrackFrames(track: MediaStreamTrack): ReadableStream<VideoFrame> | null {
  const Processor = (globalThis as { MediaStreamTrackProcessor?: ProcessorConstructor }).MediaStreamTrackProcessor;
  return Processor ? new Processor({ track, maxBufferSize: 1 }).readable : null;
}

/** Whether this browser has what the worker path needs. */
export function cameraPipelineSupported(scope: object = globalThis): boolean {
  const g = scope as Record<string, unknown>;
  return ['MediaStreamTrackProcessor', 'VideoFrame', 'Worker', 'OffscreenCanvas', 'WebAssembly'].every(
    (name) => name in g,
  );
}

// Two bands beat one even on a two-core machine (bench/interface/RESULTS.md); more bands add
// messages and copies for little gain.
function defaultWorkers(): number {
  const cores = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency || 2 : 2;
  return Math.max(1, Math.min(2, cores));
}

function createCameraWorker(): WorkerLike {
  return new Worker(new URL('./camera_worker.ts', import.meta.url), { type: 'module' });
}

interface InFlight {
  seq: number;
  readAt: number;
  bands: ProcessedFrame['bands'];
  generations: number[];
  timings: BandTimings[];
}

export class CameraPipeline {
  private readonly workers: WorkerLike[] = [];
  /** Rows of each worker's band. */
  private readonly bands: { y: number; h: number }[] = [];
  private readonly now: () => number;
  private readyCount = 0;
  private lookGeneration = 0;
  private hasLook = false;
  private seq = 0;
  private inFlight: InFlight | null = null;
  private pending: VideoFrame | null = null;
  private reader: ReadableStreamDefaultReader<VideoFrame> | null = null;
  private track: MediaStreamTrack | null = null;
  private processed: ProcessedFrame | null = null;
  private broken = false;
  private look: PipelineLook | null = null;
  /** The background picture (RGBA, canvas size) while one replaces the room. */
  private background: Uint8ClampedArray | null = null;
  private segmenter: PersonSegmenter | null = null;
  private segmenterFailed = false;
  private backgroundShown = false;

  constructor(private readonly options: CameraPipelineOptions) {
    this.now = options.now ?? (() => performance.now());
  }

  /** Starts reading `track`; false when no frame stream can be opened (nothing is started). */
  start(track: MediaStreamTrack): boolean {
    this.stop();
    const clone = track.clone();
    const frames = (this.options.openFrames ?? openTrackFrames)(clone);
    if (!frames) {
      clone.stop();
      return false;
    }
    this.track = clone;
    this.broken = false;
    this.spawnWorkers(this.options.workers ?? defaultWorkers());
    if (this.background) this.setBackground(this.background);
    this.reader = frames.getReader();
    void this.readFrames(this.reader);
    return true;
  }

  /** Sets the look for the next frames; null pauses filtering (frames are dropped). */
  setLook(look: PipelineLook | null): void {
    this.lookGeneration += 1;
    this.look = look;
    this.hasLook = look !== null;
    this.sendLook();
  }

  private sendLook(): void {
    if (!this.look) return;
    for (const worker of this.workers)
      worker.postMessage({ type: 'look', generation: this.lookGeneration, ...this.look });
  }

  /**
   * Replaces the room behind the person with `picture` (RGBA at the canvas size), or shows the
   * real room again with null. The segmentation model loads with the first picture.
   */
  setBackground(picture: Uint8ClampedArray | null): void {
    this.background = picture;
    this.backgroundShown = false;
    if (picture && !this.segmenterFailed) this.startSegmenter();
    this.sendBackground();
  }

  private startSegmenter(): void {
    if (this.segmenter) return;
    const options: PersonSegmenterOptions = {
      now: this.now,
      onMask: (mask) => this.sendMask(mask),
      onFailed: (message) => {
        this.segmenterFailed = true;
        this.segmenter = null;
        this.background = null;
        this.sendBackground();
        this.options.onBackgroundFailed?.(message);
      },
    };
    this.segmenter = this.options.createSegmenter?.(options) ?? new PersonSegmenter(options);
    this.segmenter.start();
  }

  private sendBackground(): void {
    const { width } = this.options;
    for (const [index, worker] of this.workers.entries()) {
      const band = this.bands[index];
      const pixels =
        this.background && band
          ? this.background.slice(band.y * width * 4, (band.y + band.h) * width * 4).buffer
          : null;
      worker.postMessage({ type: 'background', pixels }, pixels ? [pixels] : []);
    }
  }

  private sendMask(mask: PersonMask): void {
    if (!this.background) return;
    if (!this.backgroundShown) {
      this.backgroundShown = true;
      this.options.onBackgroundShown?.();
    }
    for (const worker of this.workers) {
      const data = mask.data.slice();
      worker.postMessage({ type: 'mask', width: mask.width, height: mask.height, data }, [data.buffer]);
    }
  }

  get generation(): number {
    return this.lookGeneration;
  }

  /** The newest completely filtered frame, or null. It stays owned by the pipeline. */
  get latest(): ProcessedFrame | null {
    return this.processed;
  }

  /** True once a worker has failed; the renderer then draws on its own. */
  get failed(): boolean {
    return this.broken;
  }

  get running(): boolean {
    return this.reader !== null;
  }

  stop(): void {
    this.reader?.cancel().catch(() => {});
    this.reader = null;
    this.track?.stop();
    this.track = null;
    this.workers.splice(0).forEach((worker) => worker.terminate());
    this.bands.length = 0;
    this.readyCount = 0;
    this.segmenter?.stop();
    this.segmenter = null;
    this.pending?.close();
    this.pending = null;
    this.inFlight = null;
    this.processed = null;
  }

  private spawnWorkers(count: number): void {
    const { width, height, forceDrawnCopy } = this.options;
    const bandHeight = Math.ceil(height / count / 2) * 2;
    for (let i = 0; i < count && i * bandHeight < height; i += 1) {
      const worker = (this.options.createWorker ?? createCameraWorker)();
      const index = this.workers.length;
      worker.onmessage = (event) => this.onWorkerMessage(index, event.data);
      worker.onerror = (event) => this.fail(event.message);
      const bandY = i * bandHeight;
      worker.postMessage({
        type: 'configure',
        width,
        height,
        bandY,
        bandHeight: Math.min(bandHeight, height - bandY),
        forceDrawnCopy,
      });
      this.workers.push(worker);
      this.bands.push({ y: bandY, h: Math.min(bandHeight, height - bandY) });
    }
  }

  private async readFrames(reader: ReadableStreamDefaultReader<VideoFrame>): Promise<void> {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done || reader !== this.reader) {
          value?.close();
          return;
        }
        this.accept(value);
      }
    } catch {
      // The stream ends with an error when the track stops or the reader is cancelled.
    }
  }

  private accept(frame: VideoFrame): void {
    if (this.broken || !this.hasLook || this.readyCount < this.workers.length) {
      frame.close();
      return;
    }
    if (this.inFlight) {
      this.pending?.close();
      this.pending = frame;
      return;
    }
    this.dispatch(frame);
  }

  private dispatch(frame: VideoFrame): void {
    this.seq += 1;
    this.inFlight = { seq: this.seq, readAt: this.now(), bands: [], generations: [], timings: [] };
    for (const worker of this.workers) {
      const copy = frame.clone();
      worker.postMessage({ type: 'frame', generation: this.lookGeneration, seq: this.seq, frame: copy }, [copy]);
    }
    // The segmenter takes its own copy at its own rate; the bands never wait for it.
    if (this.background && this.segmenter?.wants()) {
      const copy = frame.clone();
      if (!this.segmenter.offer(copy, this.now())) copy.close();
    }
    frame.close();
  }

  private onWorkerMessage(worker: number, message: FromWorker): void {
    if (message.type === 'ready') {
      this.readyCount += 1;
      return;
    }
    if (message.type === 'failed') {
      this.fail(message.message);
      return;
    }
    const flight = this.inFlight;
    if (!flight || flight.seq !== message.seq) return;
    const makeImage = this.options.makeImage ?? ((pixels, w, h) => new ImageData(new Uint8ClampedArray(pixels), w, h));
    const image = makeImage(message.pixels, this.options.width, message.bandHeight);
    flight.bands.push({ y: message.bandY, image, worker });
    flight.generations.push(message.generation);
    flight.timings.push(message.timings);
    if (flight.bands.length === this.workers.length) this.complete(flight);
  }

  private complete(flight: InFlight): void {
    for (const band of this.processed?.bands ?? []) {
      const pixels = band.image.data.buffer;
      this.workers[band.worker]?.postMessage({ type: 'recycle', pixels }, [pixels]);
    }
    const { seq, readAt, bands, timings } = flight;
    this.processed = { seq, generation: Math.min(...flight.generations), bands, readAt, doneAt: this.now(), timings };
    this.inFlight = null;
    this.options.onFrame?.(this.processed);
    if (this.workers.length > 1 && this.options.workers === undefined && timings.every((t) => t.path === 'drawn')) {
      this.useOneWorker();
    }
    const next = this.pending;
    this.pending = null;
    if (next) this.accept(next);
  }

  // Without a direct copy every worker draws the whole frame to read its band back, which costs
  // more than splitting the rows saves: one worker then does the frame alone.
  private useOneWorker(): void {
    this.workers.splice(0).forEach((worker) => worker.terminate());
    this.bands.length = 0;
    this.readyCount = 0;
    this.spawnWorkers(1);
    this.sendLook();
    this.sendBackground();
  }

  private fail(message: string): void {
    if (this.broken) return;
    this.broken = true;
    console.warn(`Demo camera worker stopped: ${message}`);
    this.pending?.close();
    this.pending = null;
  }
}
