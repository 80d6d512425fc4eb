// The synthetic stage (no camera) against the picture the canvas draws by itself: level
// differences over whole frames and the cost of a frame, completion forced. Runs in the benchmark
// page (headless Chromium) and, bundled, inside the desktop host (bench/host/demo_in_host.mjs).
// Baseline: drawSyntheticStage, the stage drawn entirely by the canvas (its radial gradient, the
// portrait through the canvas filter). Both get the renderer's pre-rendered vignette on top.

import { PERSONAS } from '../../../studio/core/catalogues/personas';
import type { DemoPersona } from '../../../studio/engines/demo/demo_look';
import { GradientPainter } from '../../../studio/engines/demo/stage/gradient_painter';
import { PortraitFilter } from '../../../studio/engines/demo/stage/portrait_filter';
import {
  drawPortrait,
  drawSyntheticStage,
  drawVignette,
  stageCentre,
  stageGradient,
  type Picture,
  type SyntheticScene,
} from '../../../studio/engines/demo/stage/stage_drawing';
import { SyntheticStage } from '../../../studio/engines/demo/stage/synthetic_stage';
import { maxChannelDifference, median } from './bench_support';

const W = 1280;
const H = 720;
/** Seconds into a session: both ends of the bob and of the drift, and fractional offsets between. */
const TIMES = [0, 0.37, 0.748, 1.3, 2.244, 2.618, 4.1, 7.854];
const PROMPT = 'Natural everyday real webcam portrait of an American man in a dark grey t-shirt';

function canvas2d(): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  return [canvas, canvas.getContext('2d')!];
}

const ports = {
  createCanvas: (width: number, height: number) => Object.assign(document.createElement('canvas'), { width, height }),
  createImageData: (data: Uint8ClampedArray<ArrayBuffer>, width: number, height: number) =>
    new ImageData(data, width, height),
};

async function picture(url: string): Promise<Picture> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return { source: image, width: image.naturalWidth, height: image.naturalHeight };
}

/** Every persona with its portrait, an uploaded portrait (no persona: no filter) and no portrait. */
async function scenes(): Promise<[string, SyntheticScene][]> {
  const list: [string, SyntheticScene][] = [];
  for (const persona of PERSONAS) {
    list.push([persona.name, { preset: persona, avatar: await picture(persona.imageUrl), promptText: PROMPT }]);
  }
  list.push(['uploaded portrait', { preset: null, avatar: await picture(PERSONAS[1].imageUrl), promptText: '' }]);
  list.push(['no portrait', { preset: null, avatar: null, promptText: PROMPT }]);
  return list;
}

function vignetteOverlay(): HTMLCanvasElement {
  const [canvas, ctx] = canvas2d();
  drawVignette(ctx, W, H);
  return canvas;
}

/** Largest level difference (and differing channels) per scene over TIMES. */
export async function stageFidelity(): Promise<Record<string, { max: number; differing: number }>> {
  const vignette = vignetteOverlay();
  const [, reference] = canvas2d();
  const [, ours] = canvas2d();
  const stage = new SyntheticStage(W, H, ports);
  const results: Record<string, { max: number; differing: number }> = {};
  for (const [name, scene] of await scenes()) {
    let max = 0;
    let differing = 0;
    for (const s of TIMES) {
      reference.clearRect(0, 0, W, H);
      drawSyntheticStage(reference, W, H, s, scene);
      reference.drawImage(vignette, 0, 0);
      ours.clearRect(0, 0, W, H);
      stage.draw(ours, s, scene);
      ours.drawImage(vignette, 0, 0);
      const d = maxChannelDifference(reference.getImageData(0, 0, W, H).data, ours.getImageData(0, 0, W, H).data);
      max = Math.max(max, d.max);
      differing += d.differing;
    }
    results[name] = { max, differing };
  }
  return results;
}

function timed(frames: number, draw: (i: number) => void, ctx: CanvasRenderingContext2D): number {
  const times: number[] = [];
  for (let i = 0; i < frames + 3; i += 1) {
    ctx.getImageData(0, 0, 1, 1);
    const t0 = performance.now();
    draw(i);
    ctx.getImageData(0, 0, 1, 1); // rasterisation is deferred: reading a pixel forces it
    if (i >= 3) times.push(performance.now() - t0);
  }
  return Math.round(median(times) * 100) / 100;
}

/** Median cost of one frame of each part, in ms, for the persona `name` (default: the first). */
export async function stageCosts(frames = 30, name = PERSONAS[0].name) {
  const scene = (await scenes()).find(([n]) => n === name)![1];
  const vignette = vignetteOverlay();
  const [, ctx] = canvas2d();
  const stage = new SyntheticStage(W, H, ports);
  const painter = GradientPainter.create(W, H, stageGradient(W, H, 0).stops)!;
  const image = new ImageData(painter.pixels, W, H);
  const portrait = new PortraitFilter(ports);
  const at = (i: number) => i / 60;
  const preset = scene.preset as DemoPersona;
  const portraitAt = (i: number) => stageCentre(W, H, at(i));
  const canvasStage = timed(frames, (i) => drawSyntheticStage(ctx, W, H, at(i), scene), ctx);
  const computed = timed(frames, (i) => stage.draw(ctx, at(i), scene), ctx);
  return {
    persona: name,
    painter: painter.kind,
    canvasStage,
    stage: computed,
    ratio: Math.round((computed / canvasStage) * 100) / 100,
    stageWithVignette: timed(frames, (i) => (stage.draw(ctx, at(i), scene), ctx.drawImage(vignette, 0, 0)), ctx),
    background: timed(
      frames,
      (i) => (painter.paint(stageGradient(W, H, at(i)).circles), ctx.putImageData(image, 0, 0)),
      ctx,
    ),
    canvasPortrait: timed(
      frames,
      (i) => drawPortrait(ctx, scene.avatar!, preset, portraitAt(i).cx, portraitAt(i).cy),
      ctx,
    ),
    portrait: timed(frames, (i) => portrait.draw(ctx, scene.avatar!, preset, portraitAt(i).cx, portraitAt(i).cy), ctx),
  };
}

export const stageBench = { stageFidelity, stageCosts };
