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

/** Draws a frame by its layout; the backdrop gets `backdropFilter`, the frame itself none. */
export function drawLayout(
  ctx: CanvasRenderingContext2D,
  picture: Drawable,
  layout: FrameLayout,
  backdropFilter: string,
): void {
  if (layout.backdrop) {
    const { x, y, width, height } = layout.backdrop;
    ctx.filter = backdropFilter;
    ctx.drawImage(picture, x, y, width, height);
    ctx.filter = 'none';
  }
  const { x, y, width, height } = layout.main;
  ctx.drawImage(picture, x, y, width, height);
}
