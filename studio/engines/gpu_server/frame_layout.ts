// Where a worker's frame goes on the 1280×720 output. A frame of another shape is drawn whole
// ("fit") over a blurred, darkened copy of itself that fills the canvas ("cover"), so nothing is
// cropped and no black bars show.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FrameLayout {
  /** The filled, filtered copy behind the frame, or null when the frame covers the canvas itself. */
  backdrop: Rect | null;
  main: Rect;
}

function scaled(width: number, height: number, canvasWidth: number, canvasHeight: number, scale: number): Rect {
  const w = width * scale;
  const h = height * scale;
  return { x: (canvasWidth - w) / 2, y: (canvasHeight - h) / 2, width: w, height: h };
}

/** The picture scaled to fill the canvas, centred (its overhang is cut off). */
export function coverRect(width: number, height: number, canvasWidth: number, canvasHeight: number): Rect {
  if (width <= 0 || height <= 0) return { x: 0, y: 0, width: canvasWidth, height: canvasHeight };
  return scaled(width, height, canvasWidth, canvasHeight, Math.max(canvasWidth / width, canvasHeight / height));
}

/** The picture scaled to fit inside the canvas, centred. */
export function fitRect(width: number, height: number, canvasWidth: number, canvasHeight: number): Rect {
  if (width <= 0 || height <= 0) return { x: 0, y: 0, width: canvasWidth, height: canvasHeight };
  return scaled(width, height, canvasWidth, canvasHeight, Math.min(canvasWidth / width, canvasHeight / height));
}

/** How far a worker frame's aspect ratio may stray from 16:9 and still be stretched over the canvas. */
export const WIDESCREEN_TOLERANCE = 0.12;

/** The GPU worker's frames: near 16:9 stretched over the whole canvas, anything else fitted over a backdrop. */
export function gpuFrameLayout(width: number, height: number, canvasWidth: number, canvasHeight: number): FrameLayout {
  const full = { x: 0, y: 0, width: canvasWidth, height: canvasHeight };
  if (height > 0 && Math.abs(width / height - 16 / 9) <= WIDESCREEN_TOLERANCE) return { backdrop: null, main: full };
  return {
    backdrop: coverRect(width, height, canvasWidth, canvasHeight),
    main: fitRect(width, height, canvasWidth, canvasHeight),
  };
}

/** The frame relay worker's square frames: always fitted over a backdrop. */
export function relayFrameLayout(
  width: number,
  height: number,
  canvasWidth: number,
  canvasHeight: number,
): FrameLayout {
  return {
    backdrop: coverRect(width, height, canvasWidth, canvasHeight),
    main: fitRect(width, height, canvasWidth, canvasHeight),
  };
}

type Drawable = CanvasImageSource & { width: number; height: number };

/** How much smaller than the output the blurred backdrop is rendered. */
export const BACKDROP_SCALE = 8;

/**
 * Draws worker frames by their layout. The backdrop is the frame with a 26 px blur and a
 * brightness factor, rendered once per frame at an eighth of the output's size (the blur scaled
 * with it) and stretched over the output: a blur that wide leaves nothing an eighth-size picture
 * cannot hold, and in software it costs ~1/60 of a full-size blur. Blurring at full size on every
 * refresh kept the main thread so busy that the browser's JPEG encoder, which waits for idle
 * time, finished about one frame a second.
 */
export class FrameCompositor {
  private readonly backdrop: HTMLCanvasElement;
  private readonly backdropCtx: CanvasRenderingContext2D | null;
  private backdropOf: Drawable | null = null;
  private readonly filter: string;

  constructor(
    createCanvas: (width: number, height: number) => HTMLCanvasElement,
    private readonly width: number,
    private readonly height: number,
    brightness: number,
  ) {
    this.backdrop = createCanvas(Math.round(width / BACKDROP_SCALE), Math.round(height / BACKDROP_SCALE));
    this.backdropCtx = this.backdrop.getContext('2d');
    this.filter = `blur(${26 / BACKDROP_SCALE}px) brightness(${brightness})`;
  }

  draw(ctx: CanvasRenderingContext2D, picture: Drawable, layout: FrameLayout): void {
    if (layout.backdrop && this.backdropCtx) {
      if (this.backdropOf !== picture) {
        const { x, y, width, height } = layout.backdrop;
        const small = this.backdropCtx;
        small.filter = this.filter;
        small.drawImage(
          picture,
          x / BACKDROP_SCALE,
          y / BACKDROP_SCALE,
          width / BACKDROP_SCALE,
          height / BACKDROP_SCALE,
        );
        small.filter = 'none';
        this.backdropOf = picture;
      }
      ctx.drawImage(this.backdrop, 0, 0, this.width, this.height);
    }
    const { x, y, width, height } = layout.main;
    ctx.drawImage(picture, x, y, width, height);
  }

  /** Forgets the last backdrop (its frame is being released). */
  reset(): void {
    this.backdropOf = null;
  }
}
