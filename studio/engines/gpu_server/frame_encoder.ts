// Scaling the camera's current frame and encoding it, for the worker engines' senders. Drawing a
// camera frame into a canvas converts it on the main thread (~7 ms a frame in software Chromium,
// a third of the fast path's 28 ms period); handing the frame to a worker as a VideoFrame and
// scaling (from its planes where it can: plane_scaler.ts) and encoding it there leaves ~0.4 ms on
// the main thread (bench/gpu_fast_path). Where
// workers, VideoFrame or OffscreenCanvas are missing, or the worker fails, the canvas does it.

export interface SourceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Encoded bytes: a Blob from the page's canvas, an ArrayBuffer handed over by the worker. */
export type EncodedFrame = Blob | ArrayBuffer;

export interface FrameEncoder {
  /** The video's current frame (or the `crop` of it) scaled to width×height and encoded; null when it cannot be. */
  encode(
    video: HTMLVideoElement,
    crop: SourceRect | null,
    width: number,
    height: number,
    type: string,
    quality: number,
  ): Promise<EncodedFrame | null>;
  close(): void;
}

export interface EncoderPorts {
  createCanvas: (width: number, height: number) => HTMLCanvasElement;
  encodeCanvas: (canvas: HTMLCanvasElement, type: string, quality: number) => Promise<Blob | null>;
  /** The encoding worker (frame_encoder_worker.ts), or null to encode on the main thread. */
  createEncoderWorker: (() => Worker) | null;
}

/** Encodes on the main thread through a canvas of its own; null without a 2D context. */
export function canvasFrameEncoder(ports: EncoderPorts, width: number, height: number): FrameEncoder | null {
  const canvas = ports.createCanvas(width, height);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  return {
    encode: async (video, crop, w, h, type, quality) => {
      if (canvas.width !== w) canvas.width = w;
      if (canvas.height !== h) canvas.height = h;
      if (crop) ctx.drawImage(video, crop.x, crop.y, crop.width, crop.height, 0, 0, w, h);
      else ctx.drawImage(video, 0, 0, w, h);
      return ports.encodeCanvas(canvas, type, quality);
    },
    close: () => {},
  };
}

export interface EncodeRequest {
  id: number;
  frame: VideoFrame;
  crop: SourceRect | null;
  width: number;
  height: number;
  type: string;
  quality: number;
}

export interface EncodeReply {
  id: number;
  /**
   * The encoded bytes. The worker hands an ArrayBuffer over: a socket sends it at once, where a
   * Blob is read back on the page's main thread first (~1 ms a frame in Chromium 102).
   */
  blob: EncodedFrame | null;
}

/** Encodes in a worker; falls back to `fallback` for good once the worker fails. */
export class WorkerFrameEncoder implements FrameEncoder {
  private worker: Worker | null = null;
  private nextId = 1;
  private readonly pending = new Map<number, (blob: EncodedFrame | null) => void>();

  constructor(
    createWorker: () => Worker,
    private readonly fallback: FrameEncoder,
    private readonly makeFrame: (video: HTMLVideoElement) => VideoFrame = (video) =>
      new VideoFrame(video, { timestamp: Math.round(performance.now() * 1000) }),
  ) {
    try {
      const worker = createWorker();
      worker.onmessage = (event: MessageEvent<EncodeReply>) => {
        const resolve = this.pending.get(event.data.id);
        this.pending.delete(event.data.id);
        resolve?.(event.data.blob);
      };
      worker.onerror = () => this.stopWorker();
      this.worker = worker;
    } catch {
      this.worker = null;
    }
  }

  encode(
    video: HTMLVideoElement,
    crop: SourceRect | null,
    width: number,
    height: number,
    type: string,
    quality: number,
  ) {
    const worker = this.worker;
    if (!worker) return this.fallback.encode(video, crop, width, height, type, quality);
    let frame: VideoFrame;
    try {
      frame = this.makeFrame(video);
    } catch {
      return this.fallback.encode(video, crop, width, height, type, quality);
    }
    const id = this.nextId++;
    return new Promise<EncodedFrame | null>((resolve) => {
      this.pending.set(id, resolve);
      const request: EncodeRequest = { id, frame, crop, width, height, type, quality };
      try {
        worker.postMessage(request, [frame]);
      } catch {
        frame.close();
        this.pending.delete(id);
        resolve(null);
      }
    });
  }

  close(): void {
    this.stopWorker();
    this.fallback.close();
  }

  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    for (const resolve of this.pending.values()) resolve(null);
    this.pending.clear();
  }
}

/** The sender's encoder: off the main thread when the page allows it. Null without a 2D context. */
export function createFrameEncoder(ports: EncoderPorts, width: number, height: number): FrameEncoder | null {
  const canvas = canvasFrameEncoder(ports, width, height);
  if (!canvas) return null;
  return ports.createEncoderWorker ? new WorkerFrameEncoder(ports.createEncoderWorker, canvas) : canvas;
}

/** The browser's encoding worker, where workers, VideoFrame and OffscreenCanvas all exist. */
export function browserEncoderWorker(): (() => Worker) | null {
  const scope = globalThis as { Worker?: unknown; VideoFrame?: unknown; OffscreenCanvas?: unknown };
  if (!scope.Worker || !scope.VideoFrame || !scope.OffscreenCanvas) return null;
  return () => new Worker(new URL('./frame_encoder_worker.ts', import.meta.url), { type: 'module' });
}
