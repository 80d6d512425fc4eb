// Entry of the WebGL road of person segmentation: MediaPipe's image segmenter (its WebAssembly and
// the selfie model come from the npm packages, embedded like every other asset). The segmenter
// takes its image input through WebGL, so without a WebGL context here it fails at once and the
// studio moves on to the WebGL-free road.

import { segmenterModel } from './model_metadata';
import { confidenceBytes } from './segment_input';
import { serveSegmenter, type WorkerScope } from './segmenter_service';
import { installSchemeFetch } from '../../../core/platform/scheme_fetch';
import wasmLoaderUrl from '@mediapipe/tasks-vision/vision_wasm_module_internal.js?url';
import wasmBinaryUrl from '@mediapipe/tasks-vision/vision_wasm_module_internal.wasm?url';
import modelUrl from '@mediapipe/selfie_segmentation/selfie_segmentation_landscape.tflite?url';

type Segmenter = import('@mediapipe/tasks-vision').ImageSegmenter;

installSchemeFetch(self);

const absolute = (url: string) => new URL(url, self.location.href).href;

function hasWebGl(): boolean {
  const context = (kind: 'webgl2' | 'webgl') => !!new OffscreenCanvas(1, 1).getContext(kind);
  return context('webgl2') || context('webgl');
}

let segmenter: Segmenter | null = null;

serveSegmenter(self as unknown as WorkerScope, {
  async load() {
    if (!hasWebGl()) throw new Error('No WebGL in the segmentation worker.');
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
  },
  segment(image, time) {
    const result = segmenter!.segmentForVideo(image, time);
    try {
      const mask = result.confidenceMasks?.[0];
      if (!mask) throw new Error('The segmenter returned no mask.');
      if (mask.width !== image.width || mask.height !== image.height)
        throw new Error(`A ${mask.width}×${mask.height} mask for a ${image.width}×${image.height} picture.`);
      return confidenceBytes(mask.getAsFloat32Array());
    } finally {
      result.close();
    }
  },
});
