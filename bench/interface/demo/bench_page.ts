// Benchmark page for the demo renderer, driven by run_bench.mjs through window.demoBench.
// Baseline: the plain canvas path (the look as the 2D context's filter, a tint fill and a
// radial-gradient vignette, drawn on the main thread). Candidate: the engine as the studio runs
// it (camera workers filtering bands, the canvas compositing them).

import { BandProcessor } from '../../../studio/engines/demo/camera/band_processor';
import {
  CameraPipeline,
  openTrackFrames,
  type PipelineLook,
  type ProcessedFrame,
} from '../../../studio/engines/demo/camera/camera_pipeline';
import type { DemoEffect } from '../../../studio/engines/demo/demo_look';
import { lookFilter, lookTint } from '../../../studio/engines/demo/demo_look';
import { DemoPreviewEngine, type CameraPipelineLike } from '../../../studio/engines/demo/demo_preview_engine';
import { PersonSegmenter } from '../../../studio/engines/demo/background/person_segmenter';
import { parseFilterList } from '../../../studio/engines/demo/look/filter_functions';
import { emitLookModule } from '../../../studio/engines/demo/look/look_simd';
import { loadKernel } from '../../../studio/engines/demo/wasm/kernel_loader';
import { drawCameraPicture, drawVignette } from '../../../studio/engines/demo/stage/stage_drawing';
import { LOOKS, pattern, median, maxChannelDifference } from './bench_support';
import { stageCosts, stageFidelity } from './stage_bench';

const W = 1280;
const H = 720;

async function camera(): Promise<MediaStream> {
  return navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720, frameRate: 30 }, audio: false });
}

async function oneFrame(track: MediaStreamTrack): Promise<VideoFrame> {
  const reader = openTrackFrames(track)!.getReader();
  const { value } = await reader.read();
  await reader.cancel();
  return value!;
}

function effectOf(look: (typeof LOOKS)[number]): DemoEffect {
  return { id: 'bench', demoFilter: look.filter, demoTint: look.tint };
}

/** The plain canvas path drawn as written: filter, tint fill, gradient vignette. */
function drawBaseline(
  ctx: CanvasRenderingContext2D,
  source: CanvasImageSource,
  sw: number,
  sh: number,
  look: (typeof LOOKS)[number],
): void {
  ctx.save();
  ctx.clearRect(0, 0, W, H);
  drawCameraPicture(ctx, { source, width: sw, height: sh }, W, H, look.filter, look.tint);
  drawVignette(ctx, W, H);
  ctx.restore();
}

function canvas2d(): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  return [canvas, canvas.getContext('2d', { willReadFrequently: true })!];
}

/** A pipeline the page fills by hand, so both paths see the very same camera frame. */
class ManualPipeline implements CameraPipelineLike {
  generation = 0;
  latest: ProcessedFrame | null = null;
  failed = false;
  look: PipelineLook | null = null;
  start(): boolean {
    return true;
  }
  setLook(look: PipelineLook | null): void {
    this.generation += 1;
    this.look = look;
  }
  setBackground(): void {}
  stop(): void {}
}

async function filterBands(
  frame: VideoFrame,
  look: PipelineLook,
  generation: number,
  bands: number,
  forceDrawnCopy: boolean,
) {
  const height = Math.ceil(H / bands / 2) * 2;
  const out: ProcessedFrame['bands'] = [];
  const timings = [];
  for (let i = 0; i < bands; i += 1) {
    const processor = new BandProcessor({
      type: 'configure',
      width: W,
      height: H,
      bandY: i * height,
      bandHeight: Math.min(height, H - i * height),
      forceDrawnCopy,
    });
    processor.setLook({ type: 'look', generation, ...look });
    const result = await processor.process({ type: 'frame', generation, seq: 1, frame: frame.clone() });
    out.push({
      y: i * height,
      image: new ImageData(new Uint8ClampedArray(result.pixels), W, Math.min(height, H - i * height)),
      worker: i,
    });
    timings.push(result.timings);
  }
  return { bands: out, timings };
}

/** Max per-channel difference between the baseline and the engine on one camera frame per look. */
async function fidelity(forceDrawnCopy: boolean) {
  const stream = await camera();
  const track = stream.getVideoTracks()[0];
  const manual = new ManualPipeline();
  const engine = new DemoPreviewEngine({
    requestFrame: () => 0,
    cancelFrame: () => {},
    createCameraPipeline: () => manual,
  });
  engine.start(stream, () => {});
  await new Promise((resolve) => setTimeout(resolve, 500));
  const [, base] = canvas2d();
  const results: Record<string, unknown> = {};
  for (const look of LOOKS) {
    engine.setEffect(effectOf(look));
    engine.drawFrame(performance.now());
    const frame = await oneFrame(track);
    drawBaseline(base, frame, frame.displayWidth, frame.displayHeight, look);
    const { bands, timings } = await filterBands(frame, manual.look!, manual.generation, 2, forceDrawnCopy);
    manual.latest = { seq: Math.random(), generation: manual.generation, bands, readAt: 0, doneAt: 0, timings };
    engine.drawFrame(performance.now());
    const a = base.getImageData(0, 0, W, H).data;
    const b = engine.ctx.getImageData(0, 0, W, H).data;
    results[look.name] = {
      ...maxChannelDifference(a, b),
      path: timings[0].path,
      kernel: timings[0].kernelKind,
      format: frame.format,
    };
    frame.close();
  }
  engine.stop();
  stream.getTracks().forEach((t) => t.stop());
  return results;
}

/** The SIMD kernel against the canvas filter over 921,600 distinct colours (no tint, no vignette). */
async function kernelFidelity() {
  const source = pattern(W, H);
  const src = new OffscreenCanvas(W, H);
  src.getContext('2d')!.putImageData(source, 0, 0);
  const memory = new WebAssembly.Memory({ initial: Math.ceil((W * H * 4 + 16) / 65536) });
  const results: Record<string, unknown> = {};
  for (const look of LOOKS) {
    const c = new OffscreenCanvas(W, H);
    const ctx = c.getContext('2d', { willReadFrequently: true })!;
    ctx.filter = look.filter;
    ctx.drawImage(src, 0, 0);
    const reference = ctx.getImageData(0, 0, W, H).data;
    new Uint8Array(memory.buffer).set(source.data);
    const bytes = emitLookModule(parseFilterList(look.filter)!, null, 'rgbx')!;
    loadKernel('look', bytes, memory)!(0, 0, W * H);
    results[look.name] = maxChannelDifference(reference, new Uint8Array(memory.buffer, 0, W * H * 4));
  }
  return results;
}

function waitFrames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const step = (n: number) => (n <= 0 ? resolve() : requestAnimationFrame(() => step(n - 1)));
    step(count);
  });
}

/** Baseline cost of one camera frame: the plain path on the playing camera, completion forced. */
const only = (name?: string) => LOOKS.filter((look) => !name || look.name === name);

async function baselineFrames(frames: number, lookName?: string) {
  const stream = await camera();
  const video = document.createElement('video');
  video.muted = true;
  video.srcObject = stream;
  await video.play();
  await waitFrames(10);
  const [, ctx] = canvas2d();
  const results: Record<string, number> = {};
  for (const look of only(lookName)) {
    const times: number[] = [];
    for (let i = 0; i < frames; i += 1) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const t0 = performance.now();
      drawBaseline(ctx, video, video.videoWidth, video.videoHeight, look);
      ctx.getImageData(0, 0, 1, 1);
      times.push(performance.now() - t0);
    }
    results[look.name] = median(times);
  }
  stream.getTracks().forEach((t) => t.stop());
  return results;
}

/** The engine's cost of one camera frame: read from the camera to composited on the canvas. */
async function engineFrames(frames: number, workers: number, forceDrawnCopy: boolean, lookName?: string) {
  const stream = await camera();
  let engine: DemoPreviewEngine | null = null;
  let sink: ((frame: ProcessedFrame) => void) | null = null;
  const pipeline = new CameraPipeline({
    width: W,
    height: H,
    workers: workers || undefined, // 0: as many as the engine picks by itself
    forceDrawnCopy,
    onFrame: (frame) => sink?.(frame),
  });
  engine = new DemoPreviewEngine({
    requestFrame: () => 0,
    cancelFrame: () => {},
    createCameraPipeline: () => pipeline,
  });
  engine.start(stream, () => {});
  const results: Record<string, unknown> = {};
  for (const look of only(lookName)) {
    engine.setEffect(effectOf(look));
    const elapsed: number[] = [];
    const draws: number[] = [];
    const copies: number[] = [];
    const kernels: number[] = [];
    const totals: number[] = [];
    let path = '';
    await new Promise<void>((resolve) => {
      let seen = 0;
      sink = (frame) => {
        const t0 = performance.now();
        engine.drawFrame(t0);
        engine.ctx.getImageData(0, 0, 1, 1);
        const t1 = performance.now();
        if (frame.generation !== pipeline.generation || seen++ < 5) return;
        elapsed.push(t1 - frame.readAt);
        draws.push(t1 - t0);
        copies.push(Math.max(...frame.timings.map((t) => t.copy)));
        kernels.push(Math.max(...frame.timings.map((t) => t.kernel)));
        totals.push(Math.max(...frame.timings.map((t) => t.total)));
        path = `${frame.timings[0].path}/${frame.timings[0].kernelKind}`;
        if (elapsed.length >= frames) resolve();
      };
      engine.drawFrame(performance.now()); // hands the new look to the workers
    });
    results[look.name] = {
      elapsed: median(elapsed),
      draw: median(draws),
      copy: median(copies),
      kernel: median(kernels),
      worker: median(totals),
      path,
    };
  }
  sink = null;
  engine.stop();
  stream.getTracks().forEach((t) => t.stop());
  return results;
}

/** The scene picture at canvas size, RGBA, as the renderer hands it to the camera workers. */
async function scenePixels(): Promise<Uint8ClampedArray> {
  const image = new Image();
  image.src = '/scenes/bg-penthouse.jpg';
  await image.decode();
  const canvas = new OffscreenCanvas(W, H);
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  ctx.drawImage(image, 0, 0, W, H);
  return ctx.getImageData(0, 0, W, H).data;
}

/**
 * One camera frame with the room as it is, then with a scene behind the person (segmentation
 * running beside the bands at its own rate), in the same pipeline: read from the camera to
 * composited on the canvas, the band workers' time, and the masks made per second.
 */
async function backgroundFrames(frames: number, lookName: string) {
  const stream = await camera();
  let sink: ((frame: ProcessedFrame) => void) | null = null;
  const masks: { at: number; ms: number }[] = [];
  let loadMs = 0;
  const pipeline = new CameraPipeline({
    width: W,
    height: H,
    onFrame: (frame) => sink?.(frame),
    createSegmenter: (options) => {
      const segmenter = new PersonSegmenter({
        ...options,
        onMask: (mask) => {
          masks.push({ at: performance.now(), ms: 0 });
          options.onMask(mask);
        },
      });
      const started = performance.now();
      const check = setInterval(() => {
        if (!segmenter.loaded) return;
        loadMs = performance.now() - started;
        clearInterval(check);
      }, 20);
      return segmenter;
    },
  });
  const engine = new DemoPreviewEngine({
    requestFrame: () => 0,
    cancelFrame: () => {},
    createCameraPipeline: () => pipeline,
  });
  engine.setEffect(effectOf(LOOKS.find((l) => l.name === lookName) ?? LOOKS[0]));
  engine.start(stream, () => {});
  const measure = () =>
    new Promise<{ elapsed: number; worker: number; draw: number }>((resolve) => {
      const elapsed: number[] = [];
      const worker: number[] = [];
      const draws: number[] = [];
      let seen = 0;
      sink = (frame) => {
        const t0 = performance.now();
        engine.drawFrame(t0);
        engine.ctx.getImageData(0, 0, 1, 1);
        const t1 = performance.now();
        if (frame.generation !== pipeline.generation || seen++ < 5) return;
        elapsed.push(t1 - frame.readAt);
        draws.push(t1 - t0);
        worker.push(Math.max(...frame.timings.map((t) => t.total)));
        if (elapsed.length >= frames)
          resolve({ elapsed: median(elapsed), worker: median(worker), draw: median(draws) });
      };
      engine.drawFrame(performance.now());
    });
  const room = await measure();
  pipeline.setBackground(await scenePixels());
  // Until the model is loaded and its first masks are in, the bands are not composited yet.
  while (masks.length < 5) await new Promise((resolve) => setTimeout(resolve, 50));
  const from = masks.length;
  const startedAt = performance.now();
  const scene = await measure();
  const maskRate = ((masks.length - from) * 1000) / (performance.now() - startedAt);
  sink = null;
  engine.stop();
  stream.getTracks().forEach((t) => t.stop());
  return {
    look: lookName,
    room,
    scene,
    ratio: scene.elapsed / room.elapsed,
    masksPerSecond: maskRate,
    modelLoadMs: loadMs,
  };
}

/** A live session as the studio runs it (real refresh loop, output shown in a video element). */
async function session(withCamera: boolean, fastPath: boolean, look: (typeof LOOKS)[number]) {
  const stream = withCamera ? await camera() : null;
  const engine = new DemoPreviewEngine(fastPath ? {} : { createCameraPipeline: null });
  engine.setEffect(effectOf(look));
  engine.setPrompt('Natural everyday real webcam portrait of an American man in a dark grey t-shirt');
  let fps = 0;
  const output = engine.start(stream, (rate) => (fps = rate));
  const view = document.createElement('video');
  view.muted = true;
  view.srcObject = output;
  view.style.width = '640px';
  document.body.append(view);
  await view.play();
  (window as unknown as { demoSession: unknown }).demoSession = {
    stop: () => {
      engine.stop();
      view.remove();
      stream?.getTracks().forEach((t) => t.stop());
      const quality = view.getVideoPlaybackQuality?.();
      return { fps, capturedFrames: quality?.totalVideoFrames ?? null };
    },
  };
  return { started: true, filter: lookFilter(effectOf(look), null), tint: lookTint(effectOf(look), null) };
}

(window as unknown as { demoBench: unknown }).demoBench = {
  fidelity,
  kernelFidelity,
  baselineFrames,
  engineFrames,
  backgroundFrames,
  session: (withCamera: boolean, fastPath: boolean, lookName: string) =>
    session(withCamera, fastPath, LOOKS.find((l) => l.name === lookName) ?? LOOKS[1]),
  looks: LOOKS.map((l) => l.name),
  stageFidelity,
  stageCosts,
};

/** The canvas filter's own output for each colour of `colours` under each filter list. */
function canvasSamples(colours: [number, number, number][], filters: string[]) {
  const source = new OffscreenCanvas(colours.length, 1);
  const image = new ImageData(colours.length, 1);
  colours.forEach(([r, g, b], i) => image.data.set([r, g, b, 255], i * 4));
  source.getContext('2d')!.putImageData(image, 0, 0);
  return filters.map((filter) => {
    const target = new OffscreenCanvas(colours.length, 1);
    const ctx = target.getContext('2d', { willReadFrequently: true })!;
    ctx.filter = filter;
    ctx.drawImage(source, 0, 0);
    const data = ctx.getImageData(0, 0, colours.length, 1).data;
    return { filter, output: colours.map((_, i) => [data[i * 4], data[i * 4 + 1], data[i * 4 + 2]]) };
  });
}

(window as unknown as { canvasSamples: typeof canvasSamples }).canvasSamples = canvasSamples;
