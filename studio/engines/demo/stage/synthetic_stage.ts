// The synthetic stage as the renderer draws it on every refresh: the picture of
// drawSyntheticStage (stage_drawing.ts) with its two costly steps done our way. The background
// gradient is computed (gradient_painter.ts) and put as pixels, ~62 ms a frame less in Chromium
// 102; the centre portrait's filter runs in the look kernel (portrait_filter.ts). Brackets,
// silhouette and texts are the canvas's, as before.

import { GradientPainter } from './gradient_painter';
import { PortraitFilter, type PortraitPorts } from './portrait_filter';
import {
  drawBackground,
  drawBrackets,
  drawSilhouette,
  drawTexts,
  stageCentre,
  stageGradient,
  type DrawingContext,
  type SyntheticScene,
} from './stage_drawing';

export type StagePorts = PortraitPorts;

export class SyntheticStage {
  /** Made on the first frame; null when the kernels cannot paint this background. */
  private painter: GradientPainter | null | undefined;
  private background: ImageData | null = null;
  private readonly portrait: PortraitFilter;

  constructor(
    private readonly width: number,
    private readonly height: number,
    private readonly ports: StagePorts,
  ) {
    this.portrait = new PortraitFilter(ports);
  }

  /** Draws the stage at `s` seconds since the session started. */
  draw(ctx: DrawingContext, s: number, scene: SyntheticScene): void {
    const { width: W, height: H } = this;
    if (!this.paintBackground(ctx, s)) drawBackground(ctx, W, H, s);
    drawBrackets(ctx, W, H);
    const { cx, cy } = stageCentre(W, H, s);
    if (scene.avatar) this.portrait.draw(ctx, scene.avatar, scene.preset, cx, cy);
    else drawSilhouette(ctx, cx, cy);
    drawTexts(ctx, H, cx, scene);
  }

  /** The computed background, put over the whole canvas; false when the canvas must draw it. */
  private paintBackground(ctx: DrawingContext, s: number): boolean {
    const { circles, stops } = stageGradient(this.width, this.height, s);
    if (this.painter === undefined) {
      this.painter = GradientPainter.create(this.width, this.height, stops);
      if (this.painter) this.background = this.ports.createImageData(this.painter.pixels, this.width, this.height);
    }
    if (!this.painter || !this.background || !this.painter.paint(circles)) return false;
    ctx.putImageData(this.background, 0, 0);
    return true;
  }
}
