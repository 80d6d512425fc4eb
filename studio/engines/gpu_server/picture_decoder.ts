// Decoding the GPU worker's frames for the 1280×720 output. In a worker, a frame whose shape
// fills the output (near 16:9) is decoded and scaled to the output's size there: drawing a
// 320×180 picture smoothed over 1280×720 costs ~11 ms of the page's main thread per frame in
// Chromium 102, and the scaled picture can go to the output track as it is. Without a worker, or
// once it fails, the page decodes at the frame's own size and the compositor scales.

import { gpuFrameLayout } from './frame_layout';

/** A decoded picture (an ImageBitmap in the page). */
export interface Picture {
  readonly width: number;
  readonly height: number;
  close(): void;
}

type DrawablePicture = Picture & CanvasImageSource;

export interface DecodedFrame {
  /** The picture: scaled to the output when `scaled`, else the frame's own size. */
  picture: DrawablePicture;
  /** The frame's own size, as the worker sent it. */
  width: number;
  height: number;
  scaled: boolean;
}

export interface DecodeRequest {
  id: number;
  /** As the socket gave it; an ArrayBuffer is handed over, not copied. */
  data: Blob | ArrayBuffer;
  outputWidth: number;
  outputHeight: number;
}

export interface DecodeReply {
  id: number;
  picture: ImageBitmap | null;
  width: number;
  height: number;
}

/** The frame as a WebP Blob, unless it names a type of its own. */
export function pictureBlob(data: Blob | ArrayBuffer): Blob {
  if (data instanceof Blob) return data.type ? data : new Blob([data], { type: 'image/webp' });
  return new Blob([data], { type: 'image/webp' });
}

/** Whether a frame of this size is stretched over the whole output (so it may be scaled on decoding). */
export function fillsOutput(width: number, height: number, outputWidth: number, outputHeight: number): boolean {
  return gpuFrameLayout(width, height, outputWidth, outputHeight).backdrop === null;
}

export class PictureDecoder {
  private worker: Worker | null = null;
  private nextId = 1;
  private readonly pending = new Map<number, { resolve: (frame: DecodedFrame) => void; reject: () => void }>();

  constructor(
    createWorker: (() => Worker) | null,
    private readonly decodeHere: (data: Blob) => Promise<DrawablePicture>,
    private readonly outputWidth: number,
    private readonly outputHeight: number,
  ) {
    if (!createWorker) return;
    try {
      const worker = createWorker();
      worker.onmessage = (event: MessageEvent<DecodeReply>) => this.replied(event.data);
      worker.onerror = () => this.stopWorker();
      this.worker = worker;
    } catch {
      this.worker = null;
    }
  }

  /** Rejects when the frame does not decode. An ArrayBuffer given to a worker is detached. */
  decode(data: Blob | ArrayBuffer): Promise<DecodedFrame> {
    const worker = this.worker;
    if (!worker) return this.decodeInPage(data);
    const id = this.nextId++;
    return new Promise<DecodedFrame>((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      const request: DecodeRequest = { id, data, outputWidth: this.outputWidth, outputHeight: this.outputHeight };
      try {
        worker.postMessage(request, data instanceof ArrayBuffer ? [data] : []);
      } catch {
        this.pending.delete(id);
        this.decodeInPage(data).then(resolve, reject);
      }
    });
  }

  close(): void {
    this.stopWorker();
  }

  private async decodeInPage(data: Blob | ArrayBuffer): Promise<DecodedFrame> {
    const picture = await this.decodeHere(pictureBlob(data));
    return { picture, width: picture.width, height: picture.height, scaled: false };
  }

  private replied(reply: DecodeReply): void {
    const waiting = this.pending.get(reply.id);
    this.pending.delete(reply.id);
    if (!waiting) {
      reply.picture?.close();
      return;
    }
    if (!reply.picture) {
      waiting.reject();
      return;
    }
    const scaled = reply.picture.width !== reply.width || reply.picture.height !== reply.height;
    waiting.resolve({ picture: reply.picture, width: reply.width, height: reply.height, scaled });
  }

  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    for (const waiting of this.pending.values()) waiting.reject();
    this.pending.clear();
  }
}

/** The browser's decoding worker, where workers and createImageBitmap exist. */
export function browserDecoderWorker(): (() => Worker) | null {
  const scope = globalThis as { Worker?: unknown; createImageBitmap?: unknown };
  if (!scope.Worker || !scope.createImageBitmap) return null;
  return () => new Worker(new URL('./picture_decoder_worker.ts', import.meta.url), { type: 'module' });
}
