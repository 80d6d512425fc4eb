// The encoding worker of frame_encoder.ts: draws each camera frame it is handed (scaled, or a crop
// of it) into an OffscreenCanvas and encodes it. Every frame is closed here, encoded or not.

import type { EncodeReply, EncodeRequest } from './frame_encoder';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<EncodeRequest>) => void) | null;
  postMessage(message: EncodeReply): void;
};

let canvas: OffscreenCanvas | null = null;

async function encode(request: EncodeRequest): Promise<Blob | null> {
  const { frame, crop, width, height, type, quality } = request;
  try {
    canvas ??= new OffscreenCanvas(width, height);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    if (crop) ctx.drawImage(frame, crop.x, crop.y, crop.width, crop.height, 0, 0, width, height);
    else ctx.drawImage(frame, 0, 0, width, height);
    frame.close();
    return await canvas.convertToBlob({ type, quality });
  } catch {
    return null;
  } finally {
    frame.close();
  }
}

scope.onmessage = (event) => {
  const request = event.data;
  void encode(request).then((blob) => scope.postMessage({ id: request.id, blob }));
};
