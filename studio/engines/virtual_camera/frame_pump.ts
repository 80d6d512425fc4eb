// Takes every frame of the live output track and sends it to the camera socket: the VideoFrame's
// own planes are copied once into the message (no canvas, no conversion on the page), and a frame
// that finds the socket still busy with earlier ones is skipped rather than queued, so the camera
// never falls behind the stage. Each frame's cost on the page is marked as the performance
// measure "nuvora-camera-frame" (the benchmark reads it).

import {
  evenSize,
  FRAME_HEADER_BYTES,
  isFramePixelFormat,
  pictureBytes,
  planeLayout,
  writeFrameHeader,
} from './camera_frames';

export const FRAME_MEASURE = 'nuvora-camera-frame';

export interface FrameSink {
  /** Bytes waiting in the socket. */
  readonly bufferedAmount: number;
  send(message: ArrayBuffer): void;
}

interface TrackProcessorLike {
  readable: ReadableStream<VideoFrame>;
}
type TrackProcessorConstructor = new (init: { track: MediaStreamTrack }) => TrackProcessorLike;

export function trackProcessorAvailable(): boolean {
  return typeof (globalThis as { MediaStreamTrackProcessor?: unknown }).MediaStreamTrackProcessor === 'function';
}

/** The message for one frame, or null when its format cannot be copied as it is. */
export async function frameMessage(frame: VideoFrame): Promise<ArrayBuffer | null> {
  const format = frame.format;
  if (!isFramePixelFormat(format)) return null;
  const { width, height } = evenSize(
    frame.visibleRect?.width ?? frame.displayWidth,
    frame.visibleRect?.height ?? frame.displayHeight,
  );
  if (width < 2 || height < 2) return null;
  const message = new ArrayBuffer(FRAME_HEADER_BYTES + pictureBytes(width, height, format));
  writeFrameHeader(new Uint8Array(message, 0, FRAME_HEADER_BYTES), width, height, format);
  const rect = { x: frame.visibleRect?.x ?? 0, y: frame.visibleRect?.y ?? 0, width, height };
  await frame.copyTo(new Uint8Array(message), { rect, layout: planeLayout(width, height, format) });
  return message;
}

export class FramePump {
  private stopped = false;
  private reader: ReadableStreamDefaultReader<VideoFrame> | null = null;
  sent = 0;
  skipped = 0;

  constructor(
    track: MediaStreamTrack,
    private readonly sink: FrameSink,
    private readonly onUnsupported: (format: string) => void,
  ) {
    const Processor = (globalThis as unknown as { MediaStreamTrackProcessor: TrackProcessorConstructor })
      .MediaStreamTrackProcessor;
    this.reader = new Processor({ track }).readable.getReader();
    void this.pump();
  }

  stop(): void {
    this.stopped = true;
    void this.reader?.cancel().catch(() => undefined);
    this.reader = null;
  }

  private async pump(): Promise<void> {
    while (!this.stopped && this.reader) {
      let result: ReadableStreamReadResult<VideoFrame>;
      try {
        result = await this.reader.read();
      } catch {
        return;
      }
      if (result.done) return;
      const frame = result.value;
      try {
        await this.send(frame);
      } finally {
        frame.close();
      }
    }
  }

  private async send(frame: VideoFrame): Promise<void> {
    if (this.stopped) return;
    // More than about one frame still on its way: this one would only arrive late.
    if (this.sink.bufferedAmount > pictureBytes(frame.displayWidth, frame.displayHeight, 'I420')) {
      this.skipped += 1;
      return;
    }
    const started = performance.now();
    const message = await frameMessage(frame);
    if (!message) {
      this.stop();
      this.onUnsupported(frame.format ?? 'unknown');
      return;
    }
    if (this.stopped) return;
    this.sink.send(message);
    this.sent += 1;
    performance.measure(FRAME_MEASURE, { start: started, end: performance.now() });
  }
}
