// A PNG still of the stage's AI video, flipped like the stage when mirroring is on.

import type { SaveFile } from './downloads';
import type { ToastTone } from './studio_state';

export type CanvasFactory = (width: number, height: number) => HTMLCanvasElement;

export interface SnapshotContext {
  readonly mirror: boolean;
  video: HTMLVideoElement | null;
  createCanvas: CanvasFactory;
  notify(text: string, tone?: ToastTone): void;
  saveFile: SaveFile;
  now(): number;
}

export function browserCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function pngOf(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

export async function takeSnapshot(ctx: SnapshotContext): Promise<void> {
  const video = ctx.video;
  if (!video || video.videoWidth === 0) {
    ctx.notify('Start the live camera before taking a snapshot', 'info');
    return;
  }
  const width = video.videoWidth;
  const height = video.videoHeight;
  const fileName = `nuvora-${ctx.now()}.png`;
  try {
    const canvas = ctx.createCanvas(width, height);
    const draw = canvas.getContext('2d');
    if (!draw) throw new Error('no 2D context');
    if (ctx.mirror) {
      draw.translate(width, 0);
      draw.scale(-1, 1);
    }
    draw.drawImage(video, 0, 0, width, height);
    const png = await pngOf(canvas);
    if (!png) throw new Error('no PNG');
    ctx.saveFile(png, fileName);
  } catch {
    ctx.notify('Could not save the snapshot', 'error');
    return;
  }
  ctx.notify('Snapshot saved as PNG', 'success');
}
