// The decoding worker of picture_decoder.ts: decodes each GPU worker frame and, when its shape
// fills the output, scales it to the output's size with the same bilinear smoothing the page's
// canvas uses for drawImage.

import { fillsOutput, pictureBlob, type DecodeReply, type DecodeRequest } from './picture_decoder';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<DecodeRequest>) => void) | null;
  postMessage(message: DecodeReply, transfer: Transferable[]): void;
};

async function decode(request: DecodeRequest): Promise<DecodeReply> {
  const { id, data, outputWidth, outputHeight } = request;
  try {
    const own = await createImageBitmap(pictureBlob(data));
    const { width, height } = own;
    if (!fillsOutput(width, height, outputWidth, outputHeight) || (width === outputWidth && height === outputHeight)) {
      return { id, picture: own, width, height };
    }
    const scaled = await createImageBitmap(own, {
      resizeWidth: outputWidth,
      resizeHeight: outputHeight,
      resizeQuality: 'low',
    });
    own.close();
    return { id, picture: scaled, width, height };
  } catch {
    return { id, picture: null, width: 0, height: 0 };
  }
}

scope.onmessage = (event) => {
  void decode(event.data).then((reply) => scope.postMessage(reply, reply.picture ? [reply.picture] : []));
};
