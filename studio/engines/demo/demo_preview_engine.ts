// The studio's local live engine: draws the demo picture onto a 1280×720 canvas once per display
// refresh, captures it at 30 frames per second with copies of the microphone's audio tracks, and
// reports its drawing rate once a second.
//
// With a camera, the look is applied off the main thread when the browser allows it (camera
// workers, see camera_pipeline.ts) and the canvas only receives the filtered bands; the canvas's
// own filter draws the camera whenever that path is missing, failed, brings no frame within a
// second or meets a look it cannot reproduce. Both give the same picture.
//
// Without a camera, the synthetic stage. Current Chromium rasterises the canvas only for the
// frames its capture stream takes (~4 % of a core), so there the canvas draws it. Chromium before
// 127 (the desktop host's 102), where the renderer makes the frames in the page
// (canvas_capture.ts), rasterises every drawn refresh, read or not, in software without SIMD:
// ~70 ms a frame, chiefly the radial gradient and the portrait's filter. There the renderer
// computes those two (synthetic_stage.ts), ~8 ms; the same picture.

import { captureCanvas, type CanvasCapture } from './canvas_capture';
import {
  CameraPipeline,
  cameraPipelineSupported,
  type PipelineLook,
  type ProcessedFrame,
} from './camera/camera_pipeline';
import { lookFilter, lookTint, paintsTint, type DemoEffect, type DemoPersona } from './demo_look';
import { parseFilterList } from './look/filter_functions';
import { FrameRateSampler } from './rate_sampler';
import {
  drawCameraPicture,
  drawPortraitTile,
  drawSyntheticStage,
  coverPlacement,
  drawVignette,
  type Picture,
} from './stage/stage_drawing';
import { SyntheticStage } from './stage/synthetic_stage';
import { parseTint } from './look/tint';

export const CONTEXT_FAILURE_MESSAGE = 'Could not initialize 2D canvas context for demo preview.';
const CAPTURE_FPS = 30;
/**
 * How long the workers may take to deliver their first frame of a look (after a look change, or
 * after the camera starts) before the canvas draws the camera itself. Meanwhile the previous
 * filtered frame stays, or the synthetic stage shows: where the canvas filter is slow (~100–200 ms
 * a frame in Chromium 102) drawing it for those few frames would stall the page.
 */
const WORKER_WAIT_MS = 1000;

export interface CameraPipelineLike {
  start(track: MediaStreamTrack): boolean;
  setLook(look: PipelineLook | null): void;
  readonly generation: number;
  readonly latest: ProcessedFrame | null;
  readonly failed: boolean;
  setBackground(picture: Uint8ClampedArray | null): void;
  stop(): void;
}

export interface DemoPreviewOptions {
  width?: number;
  height?: number;
  /** Accepted for the controller's call; capture is always 30 frames per second. */
  frameRate?: number;
  createCanvas?: (width: number, height: number) => HTMLCanvasElement;
  /** Wraps pixels the renderer computed, for putImageData (default: the ImageData constructor). */
  createImageData?: (data: Uint8ClampedArray<ArrayBuffer>, width: number, height: number) => ImageData;
  createVideo?: () => HTMLVideoElement;
  /** Decodes a picture from a data URL or an embedded path. */
  loadPicture?: (source: string) => Promise<Picture>;
  requestFrame?: (callback: (time: number) => void) => number;
  cancelFrame?: (handle: number) => void;
  now?: () => number;
  /** The off-main-thread camera path; null turns it off. Default: on where the browser supports it. */
  createCameraPipeline?:
    | ((
        width: number,
        height: number,
        onBackgroundFailed: (message: string) => void,
        onBackgroundShown?: () => void,
      ) => CameraPipelineLike)
    | null;
  /** Turns the canvas into the output's video track (default: canvas_capture.ts). */
  captureCanvas?: (canvas: HTMLCanvasElement, fps: number) => CanvasCapture;
}

function browserCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function browserVideo(): HTMLVideoElement {
  return document.createElement('video');
}

async function browserPicture(source: string): Promise<Picture> {
  const image = new Image();
  image.decoding = 'async';
  image.src = source;
  await image.decode();
  return { source: image, width: image.naturalWidth, height: image.naturalHeight };
}

function defaultPipeline(): DemoPorts['createCameraPipeline'] {
  return cameraPipelineSupported()
    ? (width, height, onBackgroundFailed, onBackgroundShown) =>
        new CameraPipeline({ width, height, onBackgroundFailed, onBackgroundShown })
    : null;
}

type DemoPorts = Required<Omit<DemoPreviewOptions, 'width' | 'height' | 'frameRate'>>;

export class DemoPreviewEngine {
  readonly canvas: HTMLCanvasElement;
  readonly ctx: CanvasRenderingContext2D;
  rafId: number | null = null;
  sourceVideo: HTMLVideoElement | null = null;
  outputStream: MediaStream | null = null;
  preset: DemoPersona | null = null;
  effect: DemoEffect | null = null;
  avatarImg: Picture | null = null;
  promptText = '';
  startTime = 0;
  onFps: ((fps: number) => void) | null = null;

  private readonly width: number;
  private readonly height: number;
  private readonly ports: DemoPorts;
  private readonly sampler = new FrameRateSampler();
  private vignette: HTMLCanvasElement | null = null;
  private avatarRequest = 0;
  /** Changes whenever `avatarImg` does, so a filtered frame is recomposited with the new tile. */
  private avatarVersion = 0;
  private pipeline: CameraPipelineLike | null = null;
  private pipelineLook: string | null = null;
  private pipelineLookSupported = false;
  private lookChangedAt = 0;
  /** When the camera first had a picture this session (refresh clock), or null. */
  private cameraReadyAt: number | null = null;
  private shownKey: string | null = null;
  private running = false;
  private capture: CanvasCapture | null = null;
  private readonly stage: SyntheticStage;
  /** The background picture at canvas size (RGBA) while one replaces the room, else null. */
  private backgroundPixels: Uint8ClampedArray | null = null;
  private backgroundRequest = 0;
  private onBackgroundUnavailable: (() => void) | null = null;
  private onBackgroundShown: (() => void) | null = null;
  private backgroundUnavailableSaid = false;

  constructor(options: DemoPreviewOptions = {}) {
    this.width = options.width ?? 1280;
    this.height = options.height ?? 720;
    this.ports = {
      createCanvas: options.createCanvas ?? browserCanvas,
      createImageData: options.createImageData ?? ((data, width, height) => new ImageData(data, width, height)),
      createVideo: options.createVideo ?? browserVideo,
      loadPicture: options.loadPicture ?? browserPicture,
      requestFrame: options.requestFrame ?? ((callback) => requestAnimationFrame(callback)),
      cancelFrame: options.cancelFrame ?? ((handle) => cancelAnimationFrame(handle)),
      now: options.now ?? (() => performance.now()),
      createCameraPipeline:
        options.createCameraPipeline === undefined ? defaultPipeline() : options.createCameraPipeline,
      captureCanvas: options.captureCanvas ?? ((canvas, fps) => captureCanvas(canvas, fps)),
    };
    this.canvas = this.ports.createCanvas(this.width, this.height);
    const ctx = this.canvas.getContext('2d');
    if (!ctx) throw new Error(CONTEXT_FAILURE_MESSAGE);
    this.ctx = ctx;
    this.stage = new SyntheticStage(this.width, this.height, this.ports);
  }

  setPreset(preset: DemoPersona | null): void {
    this.preset = preset;
  }

  setEffect(effect: DemoEffect | null): void {
    this.effect = effect;
  }

  setPrompt(text: string): void {
    this.promptText = text;
  }

  /** Starts decoding a new avatar; none or empty clears it at once. Later requests win. */
  setAvatarDataUrl(source: string | null | undefined): void {
    const request = ++this.avatarRequest;
    if (!source) {
      this.showAvatar(null);
      return;
    }
    this.ports.loadPicture(source).then(
      (picture) => {
        if (request === this.avatarRequest) this.showAvatar(picture);
      },
      () => {}, // a picture that fails to decode changes nothing
    );
  }

  /**
   * Replaces the room behind the person with the picture at `source` (a data URL or an embedded
   * path), or shows the real room with none. `onUnavailable` is called once per engine when the
   * room cannot be replaced (no camera workers, or the segmentation model fails); the real room
   * stays on screen then.
   */
  setBackground(source: string | null, onUnavailable: () => void, onShown?: () => void): void {
    const request = ++this.backgroundRequest;
    this.onBackgroundUnavailable = onUnavailable;
    this.onBackgroundShown = onShown ?? null;
    if (!source) {
      this.backgroundPixels = null;
      this.pipeline?.setBackground(null);
      return;
    }
    this.ports.loadPicture(source).then(
      (picture) => {
        if (request !== this.backgroundRequest) return;
        this.backgroundPixels = this.rasterise(picture);
        this.applyBackground();
      },
      () => {
        if (request === this.backgroundRequest) this.backgroundUnavailable();
      },
    );
  }

  /** The picture cover-fitted to the canvas, as RGBA pixels. */
  private rasterise(picture: Picture): Uint8ClampedArray | null {
    const canvas = this.ports.createCanvas(this.width, this.height);
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) return null;
    const place = coverPlacement(
      picture.width,
      picture.height,
      this.width / 2,
      this.height / 2,
      this.width,
      this.height,
    );
    ctx.drawImage(picture.source, place.x, place.y, place.w, place.h);
    return ctx.getImageData(0, 0, this.width, this.height).data;
  }

  /** Hands the background to the camera workers, or says once that it cannot be shown. */
  private applyBackground(): void {
    if (!this.backgroundPixels || !this.sourceVideo) return;
    if (this.pipeline && !this.pipeline.failed) this.pipeline.setBackground(this.backgroundPixels);
    else this.backgroundUnavailable();
  }

  private backgroundShownNow(): void {
    const shown = this.onBackgroundShown;
    this.onBackgroundShown = null;
    shown?.();
  }

  private backgroundUnavailable(): void {
    if (this.backgroundUnavailableSaid) return;
    this.backgroundUnavailableSaid = true;
    this.onBackgroundUnavailable?.();
  }

  private showAvatar(picture: Picture | null): void {
    this.avatarImg = picture;
    this.avatarVersion += 1;
  }

  start(stream: MediaStream | null, onFps: (fps: number) => void): MediaStream {
    this.stop();
    this.running = true;
    this.onFps = onFps;
    this.startTime = this.ports.now();
    this.sampler.reset(this.startTime);
    const videoTrack = stream?.getVideoTracks()[0];
    if (stream && videoTrack) {
      this.sourceVideo = this.playCamera(stream);
      this.startPipeline(videoTrack);
      this.applyBackground();
    }
    this.rafId = this.ports.requestFrame((t) => this.onRefresh(t));
    this.capture = this.ports.captureCanvas(this.canvas, CAPTURE_FPS);
    const output = this.capture.stream;
    stream?.getAudioTracks().forEach((track) => output.addTrack(track.clone()));
    this.outputStream = output;
    return output;
  }

  stop(): void {
    this.running = false;
    if (this.rafId !== null) this.ports.cancelFrame(this.rafId);
    this.rafId = null;
    if (this.sourceVideo) {
      this.sourceVideo.pause();
      this.sourceVideo.srcObject = null;
      this.sourceVideo = null;
    }
    this.outputStream?.getTracks().forEach((track) => track.stop());
    this.outputStream = null;
    this.capture = null;
    this.pipeline?.stop();
    this.pipeline = null;
    this.pipelineLook = null;
    this.shownKey = null;
    this.cameraReadyAt = null;
  }

  private playCamera(stream: MediaStream): HTMLVideoElement {
    const video = this.ports.createVideo();
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    video.play()?.catch(() => {}); // a refusal leaves the synthetic stage on screen
    return video;
  }

  private startPipeline(track: MediaStreamTrack): void {
    const create = this.ports.createCameraPipeline;
    if (!create) return;
    try {
      const pipeline = create(
        this.width,
        this.height,
        () => this.backgroundUnavailable(),
        () => this.backgroundShownNow(),
      );
      if (pipeline.start(track)) this.pipeline = pipeline;
    } catch {
      this.pipeline = null; // the canvas draws the camera itself
    }
  }

  private onRefresh(t: number): void {
    this.rafId = null;
    try {
      this.drawFrame(t);
      this.capture?.frameDrawn(t);
    } finally {
      const rate = this.sampler.frameDrawn(t);
      if (rate !== null) this.onFps?.(rate);
      if (this.running) this.rafId = this.ports.requestFrame((next) => this.onRefresh(next));
    }
  }

  private cameraReady(): boolean {
    const video = this.sourceVideo;
    return !!video && video.readyState >= 2 && video.videoWidth > 0;
  }

  /** Draws one frame at refresh time `t`. */
  drawFrame(t: number): void {
    // The workers get the look even before the camera is ready, so their first frame is on time.
    const filtered = !!this.pipeline && !this.pipeline.failed && this.syncPipelineLook(this.pipeline);
    const ready = this.cameraReady();
    if (ready) this.cameraReadyAt ??= this.ports.now();
    if (ready && filtered && this.drawFiltered(this.pipeline!)) return;
    // Until the workers' first frame the camera counts as not ready yet.
    const drawCamera = ready && !(filtered && this.awaitingWorkers());
    this.shownKey = null;
    const { ctx, width: W, height: H } = this;
    ctx.save();
    ctx.clearRect(0, 0, W, H);
    if (drawCamera) {
      const video = this.sourceVideo!;
      const frame = { source: video, width: video.videoWidth, height: video.videoHeight };
      drawCameraPicture(ctx, frame, W, H, lookFilter(this.effect, this.preset), lookTint(this.effect, this.preset));
      if (this.avatarImg) drawPortraitTile(ctx, this.avatarImg, W, H);
    } else {
      const scene = { preset: this.preset, avatar: this.avatarImg, promptText: this.promptText };
      const s = (t - this.startTime) / 1000;
      if (this.capture?.inPage) this.stage.draw(ctx, s, scene);
      else drawSyntheticStage(ctx, W, H, s, scene);
    }
    this.drawVignette();
    ctx.restore();
  }

  /**
   * The camera picture from the workers. True when the canvas shows the current filtered frame
   * (drawn now, or already there); false when the canvas must draw the camera itself.
   */
  private drawFiltered(pipeline: CameraPipelineLike): boolean {
    const frame = pipeline.latest;
    if (!frame || frame.generation !== pipeline.generation) {
      // A look change keeps the last filtered frame on screen while the workers catch up.
      return this.shownKey !== null && this.awaitingWorkers();
    }
    const key = `${frame.seq}:${this.avatarVersion}`;
    if (key === this.shownKey) return true;
    const { ctx, width: W, height: H } = this;
    ctx.save();
    for (const band of frame.bands) ctx.putImageData(band.image, 0, band.y);
    if (this.avatarImg) drawPortraitTile(ctx, this.avatarImg, W, H);
    this.drawVignette();
    ctx.restore();
    this.shownKey = key;
    return true;
  }

  /** Whether the workers are still within their time for a first frame of the current look. */
  private awaitingWorkers(): boolean {
    const now = this.ports.now();
    return now - Math.max(this.lookChangedAt, this.cameraReadyAt ?? now) < WORKER_WAIT_MS;
  }

  /** Sends a changed look to the workers; false when the workers cannot reproduce it. */
  private syncPipelineLook(pipeline: CameraPipelineLike): boolean {
    const filter = lookFilter(this.effect, this.preset);
    const tint = lookTint(this.effect, this.preset);
    const key = `${filter}\n${tint}`;
    if (key === this.pipelineLook) return this.pipelineLookSupported;
    const stages = parseFilterList(filter);
    const parsedTint = paintsTint(tint) ? parseTint(tint) : null;
    this.pipelineLookSupported = stages !== null && (!paintsTint(tint) || parsedTint !== null);
    this.pipelineLook = key;
    this.lookChangedAt = this.ports.now();
    pipeline.setLook(this.pipelineLookSupported ? { stages: stages!, tint: parsedTint } : null);
    return this.pipelineLookSupported;
  }

  /** The vignette, rendered once into its own canvas and laid over every frame. */
  private drawVignette(): void {
    if (!this.vignette) {
      const canvas = this.ports.createCanvas(this.width, this.height);
      const ctx = canvas.getContext('2d');
      if (!ctx) {
        drawVignette(this.ctx, this.width, this.height);
        return;
      }
      drawVignette(ctx, this.width, this.height);
      this.vignette = canvas;
    }
    this.ctx.drawImage(this.vignette, 0, 0);
  }
}
