// The centre portrait through the persona's filter without the canvas filter, which costs
// ~6.5–10 ms a frame for the 250 px portrait in Chromium 102 (software, no SIMD in its Skia).
//
// The canvas still places and samples the picture, at the very fractional position the portrait
// bobs to; only the filter is ours. (A filtered tile cached once is no substitute: drawn at the
// sub-pixel offset it is resampled, up to ~100 levels off at edges and fine detail, and rounded to
// whole pixels it is up to ~140 off.) Each frame the unfiltered picture goes onto a
// small canvas at the same sub-pixel offset, is read back, filtered by the look kernel (the
// canvas filter's own arithmetic) and put back, and that canvas is laid on the stage at whole
// pixels under the same clip. ~3 ms a frame in the host. Filters the kernel cannot run are left
// to the canvas filter.

import { parseFilterList } from '../look/filter_functions';
import type { DemoPersona } from '../demo_look';
import { PixelLook } from '../look/pixel_look';
import {
  PORTRAIT_SIDE,
  drawCovering,
  drawPortrait,
  portraitSquare,
  strokePortraitFrame,
  type DrawingContext,
  type Picture,
} from './stage_drawing';

/** The portrait's square plus its anti-aliased rim, wherever its sub-pixel offset puts it. */
const SIDE = PORTRAIT_SIDE + 4;

export interface PortraitPorts {
  createCanvas: (width: number, height: number) => HTMLCanvasElement;
  createImageData: (data: Uint8ClampedArray<ArrayBuffer>, width: number, height: number) => ImageData;
}

interface Scratch {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
}

export class PortraitFilter {
  private scratch: Scratch | null | undefined;
  /** The look of the last filter seen: null when the kernel cannot run it. */
  private look: { filter: string; pixels: PixelLook | null; image: ImageData | null } | null = null;

  constructor(private readonly ports: PortraitPorts) {}

  draw(ctx: DrawingContext, avatar: Picture, preset: DemoPersona | null, cx: number, cy: number): void {
    const filter = preset ? preset.demoFilter : 'none';
    const { pixels, image } = this.lookFor(filter);
    const scratch = pixels && image ? this.scratchCanvas() : null;
    if (!scratch || !pixels || !image) {
      drawPortrait(ctx, avatar, preset, cx, cy); // no filter, or one the kernel cannot run
      return;
    }
    const x = cx - PORTRAIT_SIDE / 2;
    const y = cy - PORTRAIT_SIDE / 2;
    // Whole pixels for the scratch canvas, one to spare above and left for the clip's rim.
    const left = Math.floor(x) - 1;
    const top = Math.floor(y) - 1;
    scratch.ctx.clearRect(0, 0, SIDE, SIDE);
    drawCovering(scratch.ctx, avatar, cx - left, cy - top, PORTRAIT_SIDE, PORTRAIT_SIDE);
    pixels.apply(scratch.ctx.getImageData(0, 0, SIDE, SIDE).data);
    scratch.ctx.putImageData(image, 0, 0);
    ctx.save();
    portraitSquare(ctx, x, y);
    ctx.clip();
    ctx.drawImage(scratch.canvas, left, top);
    ctx.restore();
    strokePortraitFrame(ctx, x, y, preset);
  }

  private lookFor(filter: string): NonNullable<PortraitFilter['look']> {
    if (this.look?.filter === filter) return this.look;
    const stages = parseFilterList(filter);
    const pixels = stages && stages.length > 0 ? new PixelLook(stages, SIDE * SIDE) : null;
    const image = pixels ? this.ports.createImageData(pixels.output, SIDE, SIDE) : null;
    this.look = { filter, pixels, image };
    return this.look;
  }

  private scratchCanvas(): Scratch | null {
    if (this.scratch === undefined) {
      const canvas = this.ports.createCanvas(SIDE, SIDE);
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      this.scratch = ctx ? { canvas, ctx } : null;
    }
    return this.scratch;
  }
}
