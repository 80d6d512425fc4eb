// The stage voice bar's level meter, drawn on a small canvas. Its bars change on every display
// frame while the microphone is live; as ten styled elements each change cost a style pass, a
// repaint and a composite of the page, about a fifth of a core in software rendering on two cores
// (bench/interface/session_results.md), where one canvas of 48×22 pixels costs a fraction of that.

import type { MeterBar } from './voice_stage_rules';

/** The meter's size in CSS pixels: ten 3 px bars with 2 px between them, 22 px tall. */
export const STAGE_METER_WIDTH = 48;
export const STAGE_METER_HEIGHT = 22;
const BAR_WIDTH = 3;
const BAR_STEP = 5;
const BAR_RADIUS = 2;

/** The part of a 2D context the meter draws with. */
export interface MeterContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  roundRect?(x: number, y: number, w: number, h: number, radii: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
}

/** Each bar grows up from the bottom edge to its scale of the full height. */
export function drawStageMeter(ctx: MeterContext, bars: readonly MeterBar[], pixelRatio: number): void {
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.clearRect(0, 0, STAGE_METER_WIDTH, STAGE_METER_HEIGHT);
  bars.forEach((bar, index) => {
    const height = STAGE_METER_HEIGHT * Math.min(1, bar.scale);
    const x = index * BAR_STEP;
    const y = STAGE_METER_HEIGHT - height;
    ctx.fillStyle = bar.colour;
    ctx.beginPath();
    if (ctx.roundRect) ctx.roundRect(x, y, BAR_WIDTH, height, Math.min(BAR_RADIUS, height / 2));
    else ctx.rect(x, y, BAR_WIDTH, height);
    ctx.fill();
  });
}

/** The canvas's backing size for a device pixel ratio (whole pixels, at least the CSS size). */
export function meterBackingSize(pixelRatio: number): { width: number; height: number } {
  const ratio = Math.max(1, pixelRatio || 1);
  return { width: Math.round(STAGE_METER_WIDTH * ratio), height: Math.round(STAGE_METER_HEIGHT * ratio) };
}
