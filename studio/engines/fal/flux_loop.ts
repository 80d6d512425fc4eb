// The Flux path's frame loop: every 250 ms the largest centred square of the camera goes out as a
// 512×512 JPEG (one frame in flight at a time, given up after 4.5 s), and each returned picture is
// composed onto a 1280×720 canvas whose capture is the session's output stream.

import type { FetchPort } from '../../core/backend/backend_access';
import { fluxTelemetry } from './eden_messages';
import type {
  FluxCanvas,
  FluxContext,
  FluxImage,
  FluxRequest,
  FluxVideo,
  MediaPorts,
  ResultBitmap,
  TimerPorts,
} from './fal_ports';

export const CANVAS_UNAVAILABLE = '2D canvas unavailable for live AI rendering.';
export const FLUX_SEND_PERIOD_MS = 250;
export const FLUX_FRAME_LOST_MS = 4500;
export const FLUX_SIDE = 512;
export const FLUX_JPEG_QUALITY = 0.78;
export const OUTPUT_WIDTH = 1280;
export const OUTPUT_HEIGHT = 720;
const OUTPUT_FPS = 30;
const BACKDROP = '#07080d';
const BACKDROP_FILTER = 'blur(28px) brightness(0.42)';
const HAVE_CURRENT_DATA = 2;

const FLUX_STEPS = 4;
const FLUX_SEED = 42;

function drawableCanvas(
  media: MediaPorts,
  width: number,
  height: number,
): { canvas: FluxCanvas; context: FluxContext } {
  const canvas = media.createCanvas();
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(CANVAS_UNAVAILABLE);
  return { canvas, context };
}

export class FluxLoop {
  running = false;
  inFlight = false;
  frameStartedAt = 0;
  private loopTimer: unknown = null;
  private rafId: number | null = null;
  private sourceVideo: FluxVideo | null = null;
  private capture: { canvas: FluxCanvas; context: FluxContext } | null = null;
  private output: { canvas: FluxCanvas; context: FluxContext } | null = null;
  private outputStream: MediaStream | null = null;
  private latestBitmap: ResultBitmap | null = null;

  constructor(
    private readonly media: MediaPorts,
    private readonly timers: TimerPorts,
    private readonly fetch: FetchPort,
  ) {}

  /** Plays the camera and builds the canvases; returns the output stream (canvas capture + mic clones). */
  open(localStream: MediaStream): MediaStream {
    const video = this.media.createVideo();
    video.muted = true;
    video.playsInline = true;
    video.srcObject = localStream;
    this.sourceVideo = video;
    video.play().catch(() => {});
    this.capture = drawableCanvas(this.media, FLUX_SIDE, FLUX_SIDE);
    this.output = drawableCanvas(this.media, OUTPUT_WIDTH, OUTPUT_HEIGHT);
    const canvasTracks = this.output.canvas.captureStream(OUTPUT_FPS).getVideoTracks();
    const micTracks = localStream.getAudioTracks().map((track) => track.clone());
    this.outputStream = this.media.createStream([...canvasTracks, ...micTracks]);
    return this.outputStream;
  }

  /** Runs the compositor and one send step now, then a send step every 250 ms. */
  start(send: (request: FluxRequest) => boolean, prompt: () => string): void {
    this.running = true;
    const compose = () => {
      if (!this.running) return;
      this.compose();
      this.rafId = this.media.requestFrame(compose);
    };
    compose();
    const step = () => this.sendStep(send, prompt);
    step();
    this.loopTimer = this.timers.setInterval(step, FLUX_SEND_PERIOD_MS);
  }

  private cameraFrame(): FluxVideo | null {
    const video = this.sourceVideo;
    return video && video.readyState >= HAVE_CURRENT_DATA && video.videoWidth > 0 ? video : null;
  }

  /** One tick of the send timer; returns whether a frame went out. */
  sendStep(send: (request: FluxRequest) => boolean, prompt: () => string): boolean {
    if (!this.running || !this.capture) return false;
    const now = this.timers.now();
    if (this.inFlight && now - this.frameStartedAt < FLUX_FRAME_LOST_MS) return false;
    const video = this.cameraFrame();
    if (!video || !video.videoHeight) return false;
    const side = Math.min(video.videoWidth, video.videoHeight);
    const sx = (video.videoWidth - side) / 2;
    const sy = (video.videoHeight - side) / 2;
    const { canvas, context } = this.capture;
    context.drawImage(video as unknown as CanvasImageSource, sx, sy, side, side, 0, 0, FLUX_SIDE, FLUX_SIDE);
    const image = canvas.toDataURL('image/jpeg', FLUX_JPEG_QUALITY);
    const request: FluxRequest = {
      prompt: prompt(),
      image_url: image,
      num_inference_steps: FLUX_STEPS,
      image_size: 'square',
      seed: FLUX_SEED,
    };
    if (!send(request)) return false;
    this.inFlight = true;
    this.frameStartedAt = now;
    return true;
  }

  /** A result: telemetry at once, then the picture decoded in the background. */
  onResult(result: { images?: FluxImage[] }, onTelemetry?: (fps: number, latencyMs: number) => void): void {
    this.inFlight = false;
    const { fps, latencyMs } = fluxTelemetry(this.timers.now() - this.frameStartedAt);
    onTelemetry?.(fps, latencyMs);
    void this.adopt(result.images?.[0]).catch(() => {});
  }

  /** An error or a close of the connection: the frame in flight will not come back. */
  frameLost(): void {
    this.inFlight = false;
  }

  private async adopt(image: FluxImage | undefined): Promise<void> {
    let blob: Blob | null = null;
    if (image?.content) blob = new Blob([image.content as BlobPart], { type: image.content_type || 'image/jpeg' });
    else if (image?.url) blob = await (await this.fetch(image.url)).blob();
    if (!blob || !this.running) return;
    const bitmap = await this.media.decodeBitmap(blob);
    if (!this.running) {
      bitmap.close();
      return;
    }
    this.latestBitmap?.close();
    this.latestBitmap = bitmap;
  }

  private compose(): void {
    if (!this.output) return;
    const { context } = this.output;
    const W = OUTPUT_WIDTH;
    const H = OUTPUT_HEIGHT;
    context.filter = 'none';
    context.fillStyle = BACKDROP;
    context.fillRect(0, 0, W, H);
    const bitmap = this.latestBitmap;
    if (bitmap) {
      const picture = bitmap as unknown as CanvasImageSource;
      const cover = Math.max(W / bitmap.width, H / bitmap.height);
      context.filter = BACKDROP_FILTER;
      context.drawImage(picture, ...centred(bitmap.width * cover, bitmap.height * cover));
      context.filter = 'none';
      const fit = Math.min(W / bitmap.width, H / bitmap.height);
      context.drawImage(picture, ...centred(bitmap.width * fit, bitmap.height * fit));
      return;
    }
    const video = this.cameraFrame();
    if (!video) return;
    const cover = Math.max(W / video.videoWidth, H / video.videoHeight);
    context.drawImage(
      video as unknown as CanvasImageSource,
      ...centred(video.videoWidth * cover, video.videoHeight * cover),
    );
  }

  /** Stops the timer and the compositor and releases the picture, the output stream, the camera and the canvases. */
  stop(): void {
    this.running = false;
    this.inFlight = false;
    if (this.loopTimer !== null) this.timers.clearInterval(this.loopTimer);
    this.loopTimer = null;
    if (this.rafId !== null) this.media.cancelFrame(this.rafId);
    this.rafId = null;
    this.latestBitmap?.close();
    this.latestBitmap = null;
    this.outputStream?.getTracks().forEach((track) => track.stop());
    this.outputStream = null;
    if (this.sourceVideo) {
      this.sourceVideo.pause();
      this.sourceVideo.srcObject = null;
    }
    this.sourceVideo = null;
    this.output = null;
    this.capture = null;
  }
}

function centred(width: number, height: number): [number, number, number, number] {
  return [(OUTPUT_WIDTH - width) / 2, (OUTPUT_HEIGHT - height) / 2, width, height];
}
