// Draws one frame of the studio preview clip onto a 1280×720 2D context. The blurred backdrop never
// changes during a clip, so it is drawn once into its own canvas and copied each frame: the same
// pixels for a fraction of the cost of a 28 px blur per frame.

import {
  BACKDROP_COLOUR,
  CAPTION_FONT,
  CAPTION_LINE_HEIGHT,
  CAPTION_WRAP_WIDTH,
  LEVEL_BAR_COUNT,
  LEVEL_BAR_GAP,
  LEVEL_BAR_WIDTH,
  captionBox,
  coverRect,
  levelBarHeights,
  levelBarsLine,
  portraitRect,
  revealedWordCount,
  wrapCaptionLines,
  type Rect,
} from './preview_plan';

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export type CanvasLike = HTMLCanvasElement | OffscreenCanvas;

export interface PortraitImage {
  image: CanvasImageSource;
  width: number;
  height: number;
}

export interface PreviewScene {
  portrait: PortraitImage;
  /** The backdrop, drawn once by `paintBackdrop`. */
  backdrop: CanvasLike;
  /** The spoken words, when captions are burnt in. */
  captionWords: string[] | null;
}

export interface FrameMoment {
  /** Seconds since the clip's start. */
  t: number;
  /** Share of the planned length elapsed, at most 1. */
  p: number;
  /** Voice level, 0.12 to 1. */
  level: number;
}

/** Fills the backdrop canvas: the portrait covering the frame, blurred and darkened. */
export function paintBackdrop(ctx: Context2D, portrait: PortraitImage, width: number, height: number): void {
  ctx.fillStyle = BACKDROP_COLOUR;
  ctx.fillRect(0, 0, width, height);
  const cover = coverRect(portrait.width, portrait.height, width, height);
  ctx.save();
  ctx.filter = 'blur(28px) brightness(0.42)';
  ctx.drawImage(portrait.image, cover.x, cover.y, cover.width, cover.height);
  ctx.restore();
}

function roundedRect(ctx: Context2D, rect: Rect, radius: number): void {
  const { x, y, width: w, height: h } = rect;
  const r = Math.min(radius, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

function drawCaptions(ctx: Context2D, words: string[], p: number): Rect {
  const shown = words.slice(0, revealedWordCount(p, words.length)).join(' ');
  ctx.font = CAPTION_FONT;
  const lines = wrapCaptionLines(shown, CAPTION_WRAP_WIDTH, (line) => ctx.measureText(line).width);
  const box = captionBox(lines.length, ctx.canvas.width, ctx.canvas.height);
  roundedRect(ctx, box, 14);
  ctx.fillStyle = 'rgba(8, 10, 14, 0.82)';
  ctx.fill();
  ctx.lineWidth = 1;
  ctx.strokeStyle = 'rgba(255, 255, 255, 0.16)';
  ctx.stroke();
  ctx.fillStyle = '#F3F4F6';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  lines.forEach((line, i) => ctx.fillText(line, box.x + box.width / 2, box.y + 28 + CAPTION_LINE_HEIGHT * i));
  return box;
}

function drawLevelBars(ctx: Context2D, level: number, t: number, centreY: number): void {
  const total = LEVEL_BAR_COUNT * LEVEL_BAR_WIDTH + (LEVEL_BAR_COUNT - 1) * LEVEL_BAR_GAP;
  const left = (ctx.canvas.width - total) / 2;
  ctx.fillStyle = '#0A84FF';
  levelBarHeights(level, t).forEach((h, i) => {
    roundedRect(
      ctx,
      { x: left + i * (LEVEL_BAR_WIDTH + LEVEL_BAR_GAP), y: centreY - h / 2, width: LEVEL_BAR_WIDTH, height: h },
      2,
    );
    ctx.fill();
  });
}

export function drawPreviewFrame(ctx: Context2D, scene: PreviewScene, moment: FrameMoment): void {
  const { width, height } = ctx.canvas;
  const { portrait } = scene;
  ctx.drawImage(scene.backdrop, 0, 0, width, height);
  const rect = portraitRect(portrait.width, portrait.height, moment.t, moment.p, width, height);
  ctx.save();
  roundedRect(ctx, rect, 20);
  ctx.clip();
  ctx.drawImage(portrait.image, rect.x, rect.y, rect.width, rect.height);
  ctx.restore();
  const words = scene.captionWords;
  const box = words && words.length > 0 ? drawCaptions(ctx, words, moment.p) : null;
  drawLevelBars(ctx, moment.level, moment.t, levelBarsLine(box, height));
}
