// Entry of the WebGL-free road of person segmentation: the same selfie model run by LiteRT's
// WebAssembly (SIMD, XNNPACK kernels) on raw tensors. Used where the engine gives no WebGL.
// LiteRT loads its runtime script with importScripts, so this is a classic worker.

import { loadAndCompile, loadLiteRt, Tensor, type CompiledModel } from '@litertjs/core';
import { confidenceBytes, unitRgb } from './segment_input';
import { serveSegmenter, type WorkerScope } from './segmenter_service';
import { installSchemeFetch } from '../../../core/platform/scheme_fetch';
// The build without relaxed SIMD: the host's engine (Chromium 102) has plain SIMD only.
import runtimeUrl from '@litertjs/core/wasm/litert_wasm_compat_internal.js?url';
import runtimeWasmUrl from '@litertjs/core/wasm/litert_wasm_compat_internal.wasm?url';
import modelUrl from '@mediapipe/selfie_segmentation/selfie_segmentation_landscape.tflite?url';

installSchemeFetch(self);

const absolute = (url: string) => new URL(url, self.location.href).href;

let model: CompiledModel | null = null;
let input = new Float32Array(0);
let shape: number[] = [];

serveSegmenter(self as unknown as WorkerScope, {
  async load(width, height) {
    // The runtime looks for its .wasm beside its script; the build names both by content.
    (self as unknown as { Module: object }).Module = { locateFile: () => absolute(runtimeWasmUrl) };
    await loadLiteRt(absolute(runtimeUrl));
    const response = await fetch(absolute(modelUrl));
    if (!response.ok) throw new Error(`Could not load the segmentation model (${response.status}).`);
    model = await loadAndCompile(new Uint8Array(await response.arrayBuffer()), { accelerator: 'wasm' });
    shape = [1, height, width, 3];
    const expected = model.getInputDetails()[0]?.shape;
    if (!expected || [...expected].join() !== shape.join())
      throw new Error(`The segmentation model takes ${expected ? [...expected].join('×') : 'no'} input.`);
    input = new Float32Array(width * height * 3);
  },
  async segment(image) {
    const tensor = new Tensor(unitRgb(image.data, input), shape);
    try {
      const outputs = await model!.run([tensor]);
      try {
        return confidenceBytes(outputs[0].toTypedArray());
      } finally {
        outputs.forEach((output) => output.delete());
      }
    } finally {
      tensor.delete();
    }
  },
});
