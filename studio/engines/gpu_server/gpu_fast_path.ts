// The GPU worker's WebSocket fast path: small WebP frames of the camera go up, WebP frames come
// back and are composed onto a 1280×720 canvas whose 60 fps capture (with the microphone) is the
// live output. Used when the worker asks for it, and whenever WebRTC cannot be established.
// The output changes only when a frame arrives, so it is composed and captured only then (the
// camera before the first frame, on every refresh): capturing an unchanged canvas on every
// refresh rasterised the same upscale again each time. Where the track is fed from the page, a
// frame that fills the output and was scaled on decoding goes to it as it is, undrawn.

import { FastPathFlow } from './fast_path_flow';
import { createFrameEncoder, type FrameEncoder } from './frame_encoder';
import { FrameCompositor, gpuFrameLayout } from './frame_layout';
import { PictureDecoder, type DecodedFrame } from './picture_decoder';
import {
  SOCKET_OPEN,
  closeQuietly,
  hasCurrentFrame,
  playMuted,
  releaseVideo,
  socketOpened,
  stopTracks,
  unlessAborted,
  type CanvasCapture,
  type MediaPorts,
  type WorkerSocket,
} from './media_ports';

export const OUTPUT_WIDTH = 1280;
export const OUTPUT_HEIGHT = 720;
const OUTPUT_FPS = 60;
const OPEN_TIMEOUT_MS = 10_000;
const BACKDROP_BRIGHTNESS = 0.45;

export const FAST_PATH_CANVAS_FAILURE = '2D canvas unavailable for GPU HD stream.';
export const FAST_PATH_TIMEOUT = 'GPU HD WebSocket stream timed out.';
export const FAST_PATH_FAILED = 'GPU HD stream connection failed.';
export const FAST_PATH_CLOSED = 'GPU HD stream closed unexpectedly.';

/** Capture width and WebP quality by worker mode: the whole-photo mode needs less of the camera. */
export function captureSettings(mode: string): { width: number; quality: number } {
  return mode === 'liveportrait' ? { width: 320, quality: 0.62 } : { width: 640, quality: 0.72 };
}

export interface FastPathHooks {
  /** The worker mode at the time of each capture. */
  mode(): string;
  onTelemetry(fps: number, latencyMs: number, resolution: string): void;
  /** The socket closed after it had opened (not by `release`). */
  onClosed(): void;
}

export class GpuFastPath {
  ws: WorkerSocket | null = null;
  loopActive = false;
  rafId: number | null = null;
  srcVideo: HTMLVideoElement | null = null;
  outStream: MediaStream | null = null;
  latestFrame: DecodedFrame | null = null;
  /** Whether the latest frame has yet to be drawn (or handed to the track). */
  private fresh = false;
  /** Whether the canvas holds a picture its capture has not taken yet. */
  private uncaptured = false;
  private outCanvas: HTMLCanvasElement | null = null;
  readonly flow = new FastPathFlow();
  private aspect = 16 / 9;
  private encoder: FrameEncoder | null = null;
  private outCtx: CanvasRenderingContext2D | null = null;
  private capture: CanvasCapture | null = null;
  private compositor: FrameCompositor | null = null;
  private decoder: PictureDecoder | null = null;

  constructor(
    private readonly ports: MediaPorts,
    private readonly hooks: FastPathHooks,
  ) {}

  /** Prepares the camera and canvases and opens the socket; resolves once it is open. */
  async open(url: string, localStream: MediaStream | null, signal: AbortSignal): Promise<MediaStream> {
    const { ports } = this;
    const video = ports.createVideo();
    this.srcVideo = video;
    await unlessAborted(signal, playMuted(video, localStream));
    this.aspect = (video.videoWidth || 1280) / Math.max(1, video.videoHeight || 720);

    const { width } = captureSettings(this.hooks.mode());
    this.encoder = createFrameEncoder(ports, width, Math.max(1, Math.round(width / this.aspect)));
    const outCanvas = ports.createCanvas(OUTPUT_WIDTH, OUTPUT_HEIGHT);
    this.outCanvas = outCanvas;
    this.outCtx = outCanvas.getContext('2d');
    if (!this.encoder || !this.outCtx) throw new Error(FAST_PATH_CANVAS_FAILURE);
    this.compositor = new FrameCompositor(ports.createCanvas, OUTPUT_WIDTH, OUTPUT_HEIGHT, BACKDROP_BRIGHTNESS);
    this.decoder = new PictureDecoder(ports.createDecoderWorker, ports.decodePicture, OUTPUT_WIDTH, OUTPUT_HEIGHT);
    this.capture = ports.captureCanvas(outCanvas, OUTPUT_FPS);
    const microphone = (localStream?.getAudioTracks() ?? []).map((track) => track.clone());
    this.outStream = ports.createStream([...this.capture.stream.getVideoTracks(), ...microphone]);

    const ws = new ports.WebSocket(url);
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    await socketOpened(ws, this.ports, signal, {
      timeoutMs: OPEN_TIMEOUT_MS,
      timedOut: FAST_PATH_TIMEOUT,
      failed: FAST_PATH_FAILED,
      closed: FAST_PATH_FAILED,
    });
    ws.onmessage = (event) => this.received(ws, event.data);
    ws.onerror = null; // after opening, the close that follows an error is what gets reported
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.stopLoop();
      this.hooks.onClosed();
    };
    return this.outStream;
  }

  /** Starts composing and sending. */
  start(): void {
    this.loopActive = true;
    this.rafId = this.ports.requestFrame(this.frame);
  }

  /** Sends a text message when the socket is open. */
  sendText(text: string): boolean {
    const ws = this.ws;
    if (!ws || ws.readyState !== SOCKET_OPEN) return false;
    try {
      ws.send(text);
      return true;
    } catch {
      return false;
    }
  }

  stopLoop(): void {
    this.loopActive = false;
    if (this.rafId !== null) this.ports.cancelFrame(this.rafId);
    this.rafId = null;
  }

  /** Closes the socket and lets go of the camera, the output tracks and the last frame. */
  release(): void {
    this.stopLoop();
    closeQuietly(this.ws);
    this.ws = null;
    releaseVideo(this.srcVideo);
    this.srcVideo = null;
    stopTracks(this.outStream);
    this.outStream = null;
    this.latestFrame?.picture.close();
    this.latestFrame = null;
    this.capture = null;
    this.compositor = null;
    this.decoder?.close();
    this.decoder = null;
    this.encoder?.close();
    this.encoder = null;
    this.outCtx = null;
    this.outCanvas = null;
  }

  private readonly frame = (time: number): void => {
    this.rafId = null;
    if (!this.loopActive) return;
    this.present(time);
    this.send();
    if (this.loopActive) this.rafId = this.ports.requestFrame(this.frame);
  };

  /** Brings the output up to date: the latest frame once, or the camera until the first frame. */
  private present(time: number): void {
    const { outCtx: ctx, capture, latestFrame: latest } = this;
    if (!ctx || !capture) return;
    if (!latest) {
      if (!hasCurrentFrame(this.srcVideo)) return;
      ctx.drawImage(this.srcVideo, 0, 0, OUTPUT_WIDTH, OUTPUT_HEIGHT);
      capture.frameDrawn(time);
      return;
    }
    if (this.fresh && latest.scaled && capture.writePicture) {
      // Already the output's size and stretched over all of it: the track takes it undrawn.
      if (capture.writePicture(latest.picture, time)) this.fresh = this.uncaptured = false;
      return;
    }
    if (this.fresh) {
      const layout = gpuFrameLayout(latest.width, latest.height, OUTPUT_WIDTH, OUTPUT_HEIGHT);
      this.compositor?.draw(ctx, latest.picture, layout);
      this.fresh = false;
      this.uncaptured = true;
    }
    if (!this.uncaptured) return;
    // A capture busy with the previous frame takes this one at a later refresh.
    if (capture.writePicture && this.outCanvas) this.uncaptured = !capture.writePicture(this.outCanvas, time);
    else {
      capture.frameDrawn(time);
      this.uncaptured = false;
    }
  }

  private send(): void {
    const { ws, srcVideo: video, encoder, flow, ports } = this;
    if (!this.loopActive || !ws || ws.readyState !== SOCKET_OPEN || !encoder) return;
    if (!hasCurrentFrame(video)) return;
    const now = ports.now();
    if (!flow.mayCapture(now, ws.bufferedAmount)) return;
    const { width, quality } = captureSettings(this.hooks.mode());
    const height = Math.max(1, Math.round(width / this.aspect));
    flow.captureStarted(now);
    encoder.encode(video, null, width, height, 'image/webp', quality).then(
      (blob) => {
        if (!blob || !this.loopActive || this.ws !== ws || ws.readyState !== SOCKET_OPEN) {
          flow.encoded(null);
          return;
        }
        try {
          ws.send(blob);
          flow.encoded(ports.now());
        } catch {
          flow.encoded(null);
        }
      },
      () => flow.encoded(null),
    );
  }

  private received(ws: WorkerSocket, data: unknown): void {
    if (this.ws !== ws) return;
    const latency = this.flow.answered(this.ports.now());
    if (typeof data === 'string') return;
    const decoder = this.decoder;
    if (!decoder) return;
    decoder.decode(data as Blob | ArrayBuffer).then(
      (decoded) => {
        if (!this.loopActive || this.ws !== ws) {
          decoded.picture.close();
          return;
        }
        this.latestFrame?.picture.close();
        this.latestFrame = decoded;
        this.fresh = true;
        this.hooks.onTelemetry(this.flow.framesPerSecond(), latency, `${decoded.width}x${decoded.height}`);
      },
      () => {
        // A frame that does not decode is skipped; the previous one stays on the stage.
      },
    );
  }
}
