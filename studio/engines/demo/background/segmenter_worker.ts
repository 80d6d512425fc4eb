// Entry of the person segmentation worker: loads MediaPipe's image segmenter (its WebAssembly and
// the selfie model come from the npm packages, embedded like every other asset) and turns each
// small frame it is given into a person mask of confidence bytes.

import type { FromSegmenter, ToSegmenter } from './segmenter_messages';
import { segmenterModel } from './model_metadata';
import { installSchemeFetch } from '../../../core/platform/scheme_fetch';
import { coverPlacement } from '../stage/stage_drawing';
import wasmLoaderUrl from '@mediapipe/tasks-vision/vision_wasm_module_internal.js?url';
import wasmBinaryUrl from '@mediapipe/tasks-vision/vision_wasm_module_internal.wasm?url';
import modelUrl from '@mediapipe/selfie_segmentation/selfie_segmentation_landscape.tflite?url';

type Segmenter = import('@mediapipe/tasks-vision').ImageSegmenter;

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ToSegmenter>) => void) | null;
  postMessage: (message: FromSegmenter, transfer?: Transferable[]) => void;
};

installSchemeFetch(self);

let segmenter: Segmenter | null = null;
let canvas: OffscreenCanvas | null = null;
let ctx: OffscreenCanvasRenderingContext2D | null = null;

const absolute = (url: string) => new URL(url, self.location.href).href;

async function load(width: number, height: number): Promise<void> {
  const started = performance.now();
  const { ImageSegmenter } = await import('@mediapipe/tasks-vision');
  const response = await fetch(absolute(modelUrl));
  if (!response.ok) throw new Error(`Could not load the segmentation model (${response.status}).`);
  const model = segmenterModel(new Uint8Array(await response.arrayBuffer()));
  segmenter = await ImageSegmenter.createFromOptions(
    { wasmLoaderPath: absolute(wasmLoaderUrl), wasmBinaryPath: absolute(wasmBinaryUrl) },
    {
      baseOptions: { modelAssetBuffer: model, delegate: 'CPU' },
      runningMode: 'VIDEO',
      outputCategoryMask: false,
      outputConfidenceMasks: true,
    },
  );
  canvas = new OffscreenCanvas(width, height);
  ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error('No 2D context in the segmentation worker.');
  scope.postMessage({ type: 'ready', loadMs: performance.now() - started });
}

function segment(frame: VideoFrame, time: number): void {
  const started = performance.now();
  try {
    const { width, height } = canvas!;
    // Placed as the renderer places the camera, so the mask lines up with the picture.
    const place = coverPlacement(frame.displayWidth, frame.displayHeight, width / 2, height / 2, width, height);
    ctx!.drawImage(frame, place.x, place.y, place.w, place.h);
    const image = ctx!.getImageData(0, 0, width, height);
    const result = segmenter!.segmentForVideo(image, time);
    const mask = result.confidenceMasks?.[0];
    if (!mask) throw new Error('The segmenter returned no mask.');
    const confidence = mask.getAsFloat32Array();
    const data = new Uint8Array(mask.width * mask.height);
    for (let i = 0; i < data.length; i += 1) data[i] = Math.round(confidence[i] * 255);
    const mw = mask.width;
    const mh = mask.height;
    result.close();
    scope.postMessage({ type: 'mask', width: mw, height: mh, data, ms: performance.now() - started }, [data.buffer]);
  } finally {
    frame.close();
  }
}

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'load') {
    load(message.width, message.height).catch((error: unknown) =>
      scope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) }),
    );
    return;
  }
  if (!segmenter) {
    message.frame.close();
    return;
  }
  try {
    segment(message.frame, message.time);
  } catch (error) {
    scope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
  }
};
