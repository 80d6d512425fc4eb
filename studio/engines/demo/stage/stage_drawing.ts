// The demo picture's drawing steps on a 2D context: the synthetic stage (drifting background,
// corner brackets, bobbing portrait or silhouette, title and prompt line), the camera picture in
// the look's filter and tint, the corner portrait tile and the vignette.

import { DEFAULT_SWATCH, paintsTint, promptLine, stageTitle, type DemoPersona } from '../demo_look';
import type { Circles } from './gradient_script';

export type DrawingContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** A decoded picture with its size (an image element, a bitmap or a canvas). */
export interface Picture {
  source: CanvasImageSource;
  width: number;
  height: number;
}

export interface SyntheticScene {
  preset: DemoPersona | null;
  avatar: Picture | null;
  promptText: string;
}

const FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
export const PORTRAIT_SIDE = 250;
const PORTRAIT_RADIUS = 28;
const TILE_SIDE = 96;

export function roundedSquarePath(ctx: DrawingContext, x: number, y: number, side: number, radius: number): void {
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + side, y, x + side, y + side, radius);
  ctx.arcTo(x + side, y + side, x, y + side, radius);
  ctx.arcTo(x, y + side, x, y, radius);
  ctx.arcTo(x, y, x + side, y, radius);
  ctx.closePath();
}

export interface Placement {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Where a picture of `pw` × `ph` lands when scaled to cover a `boxW` × `boxH` box centred on (cx, cy). */
export function coverPlacement(pw: number, ph: number, cx: number, cy: number, boxW: number, boxH: number): Placement {
  const scale = Math.max(boxW / pw, boxH / ph);
  const w = pw * scale;
  const h = ph * scale;
  return { x: cx - w / 2, y: cy - h / 2, w, h };
}

export function drawCovering(
  ctx: DrawingContext,
  picture: Picture,
  cx: number,
  cy: number,
  boxW: number,
  boxH: number,
): void {
  const { x, y, w, h } = coverPlacement(picture.width, picture.height, cx, cy, boxW, boxH);
  ctx.drawImage(picture.source, x, y, w, h);
}

const BACKGROUND_STOPS: readonly (readonly [number, string])[] = [
  [0, '#1f293b'],
  [0.55, '#0f131c'],
  [1, '#07090d'],
];

/** The background at `s` seconds: its inner circle drifts sideways by up to 8 % of the width. */
export function stageGradient(W: number, H: number, s: number): { circles: Circles; stops: typeof BACKGROUND_STOPS } {
  return {
    circles: [W * (0.5 + Math.sin(0.6 * s) * 0.08), H * 0.42, 40, W / 2, H / 2, W * 0.65],
    stops: BACKGROUND_STOPS,
  };
}

/** The background through the canvas's own gradient. */
export function drawBackground(ctx: DrawingContext, W: number, H: number, s: number): void {
  const { circles, stops } = stageGradient(W, H, s);
  const gradient = ctx.createRadialGradient(...circles);
  for (const [offset, colour] of stops) gradient.addColorStop(offset, colour);
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, W, H);
}

export function drawBrackets(ctx: DrawingContext, W: number, H: number): void {
  ctx.strokeStyle = 'rgba(255, 255, 255, 0.09)';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  const corners: [number, number, number, number, number, number][] = [
    [42, 66, 42, 42, 66, 42],
    [W - 66, 42, W - 42, 42, W - 42, 66],
    [42, H - 66, 42, H - 42, 66, H - 42],
    [W - 66, H - 42, W - 42, H - 42, W - 42, H - 66],
  ];
  for (const [x0, y0, x1, y1, x2, y2] of corners) {
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.lineTo(x2, y2);
  }
  ctx.stroke();
}

/** Where the centre portrait sits at `s` seconds: it bobs 6 px up and down. */
export function stageCentre(W: number, H: number, s: number): { cx: number; cy: number } {
  return { cx: W / 2, cy: 0.47 * H + 6 * Math.sin(2.1 * s) };
}

/** The centre portrait's rounded square, its top-left corner at (x, y). */
export function portraitSquare(ctx: DrawingContext, x: number, y: number): void {
  roundedSquarePath(ctx, x, y, PORTRAIT_SIDE, PORTRAIT_RADIUS);
}

/** The frame around the centre portrait, in the persona's swatch. */
export function strokePortraitFrame(ctx: DrawingContext, x: number, y: number, preset: DemoPersona | null): void {
  portraitSquare(ctx, x, y);
  ctx.lineWidth = 2;
  ctx.strokeStyle = preset ? preset.swatch : DEFAULT_SWATCH;
  ctx.stroke();
}

/** The centre portrait clipped to its rounded square, through the persona's filter on the canvas. */
export function drawPortrait(
  ctx: DrawingContext,
  avatar: Picture,
  preset: DemoPersona | null,
  cx: number,
  cy: number,
): void {
  const x = cx - PORTRAIT_SIDE / 2;
  const y = cy - PORTRAIT_SIDE / 2;
  ctx.save();
  portraitSquare(ctx, x, y);
  ctx.clip();
  ctx.filter = preset ? preset.demoFilter : 'none';
  drawCovering(ctx, avatar, cx, cy, PORTRAIT_SIDE, PORTRAIT_SIDE);
  ctx.restore();
  strokePortraitFrame(ctx, x, y, preset);
}

export function drawSilhouette(ctx: DrawingContext, cx: number, cy: number): void {
  ctx.fillStyle = 'rgba(255, 255, 255, 0.06)';
  ctx.beginPath();
  ctx.arc(cx, cy - 32, 64, 0, Math.PI * 2);
  ctx.fill();
  ctx.beginPath();
  ctx.ellipse(cx, cy + 92, 118, 72, 0, Math.PI, 0);
  ctx.fill();
}

export function drawTexts(ctx: DrawingContext, H: number, cx: number, scene: SyntheticScene): void {
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = 'rgba(243, 244, 246, 0.82)';
  ctx.font = `600 20px ${FONT_FAMILY}`;
  ctx.fillText(stageTitle(scene.preset), cx, H - 116);
  ctx.fillStyle = 'rgba(156, 163, 178, 0.78)';
  ctx.font = `400 14px ${FONT_FAMILY}`;
  ctx.fillText(promptLine(scene.promptText), cx, H - 88);
}

/**
 * The stage shown without a camera picture, at `s` seconds since the session started, drawn
 * entirely by the canvas. The renderer draws the same picture faster (synthetic_stage.ts).
 */
export function drawSyntheticStage(ctx: DrawingContext, W: number, H: number, s: number, scene: SyntheticScene): void {
  drawBackground(ctx, W, H, s);
  drawBrackets(ctx, W, H);
  const { cx, cy } = stageCentre(W, H, s);
  if (scene.avatar) drawPortrait(ctx, scene.avatar, scene.preset, cx, cy);
  else drawSilhouette(ctx, cx, cy);
  drawTexts(ctx, H, cx, scene);
}

/** The camera frame cover-fitted and centred, through the look's filter, then the tint. */
export function drawCameraPicture(
  ctx: DrawingContext,
  frame: Picture,
  W: number,
  H: number,
  filter: string,
  tint: string,
): void {
  ctx.filter = filter;
  drawCovering(ctx, frame, W / 2, H / 2, W, H);
  ctx.filter = 'none';
  if (!paintsTint(tint)) return;
  ctx.fillStyle = tint;
  ctx.fillRect(0, 0, W, H);
}

/** The avatar as a 96 px rounded tile 20 px from the bottom-right corner, unfiltered. */
export function drawPortraitTile(ctx: DrawingContext, avatar: Picture, W: number, H: number): void {
  const x = W - 116;
  const y = H - 116;
  ctx.save();
  roundedSquarePath(ctx, x, y, TILE_SIDE, 14);
  ctx.clip();
  drawCovering(ctx, avatar, x + TILE_SIDE / 2, y + TILE_SIDE / 2, TILE_SIDE, TILE_SIDE);
  ctx.restore();
  roundedSquarePath(ctx, x, y, TILE_SIDE, 14);
  ctx.lineWidth = 2;
  ctx.strokeStyle = 'rgba(255,255,255,0.45)';
  ctx.stroke();
}

/** The vignette: clear in the middle, darkening towards the corners. */
export function drawVignette(ctx: DrawingContext, W: number, H: number): void {
  const gradient = ctx.createRadialGradient(W / 2, H / 2, 0.35 * H, W / 2, H / 2, 0.7 * W);
  gradient.addColorStop(0, 'rgba(0,0,0,0)');
  gradient.addColorStop(1, 'rgba(0,0,0,0.34)');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, W, H);
}
