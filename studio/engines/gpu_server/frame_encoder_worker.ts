// The encoding worker of frame_encoder.ts: scales each camera frame it is handed (or a crop of it)
// and encodes it through an OffscreenCanvas. A 4:2:0 frame a whole power of two larger than the
// picture is averaged from its planes (plane_scaler.ts); any other frame is drawn. Every frame is
// closed here, encoded or not.

import type { EncodeReply, EncodeRequest } from './frame_encoder';
import { PlaneScaler } from './plane_scaler';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<EncodeRequest>) => void) | null;
  postMessage(message: EncodeReply, transfer: Transferable[]): void;
};

let canvas: OffscreenCanvas | null = null;
const scaler = new PlaneScaler();
let planesFailed = false;

async function scaledFromPlanes(request: EncodeRequest, ctx: OffscreenCanvasRenderingContext2D): Promise<boolean> {
  if (planesFailed) return false;
  const { frame, crop, width, height } = request;
  try {
    const pixels = await scaler.scale(frame, crop, width, height);
    if (!pixels) return false;
    ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
    return true;
  } catch {
    // An engine that cannot copy this frame's planes draws from now on.
    planesFailed = true;
    return false;
  }
}

async function encode(request: EncodeRequest): Promise<ArrayBuffer | null> {
  const { frame, crop, width, height, type, quality } = request;
  try {
    canvas ??= new OffscreenCanvas(width, height);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    if (!(await scaledFromPlanes(request, ctx))) {
      if (crop) ctx.drawImage(frame, crop.x, crop.y, crop.width, crop.height, 0, 0, width, height);
      else ctx.drawImage(frame, 0, 0, width, height);
    }
    frame.close();
    const blob = await canvas.convertToBlob({ type, quality });
    return await blob.arrayBuffer();
  } catch {
    return null;
  } finally {
    frame.close();
  }
}

scope.onmessage = (event) => {
  const request = event.data;
  void encode(request).then((bytes) => scope.postMessage({ id: request.id, blob: bytes }, bytes ? [bytes] : []));
};
