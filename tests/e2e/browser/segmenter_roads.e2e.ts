import { expect, test } from '@playwright/test';
import { PERSON_POINTS, WALL_POINTS, personPictureFile } from '../support/person_camera.mjs';
import { compareMasks, runSegmenterRoad, segmenterRoadUrls } from '../support/segmenter_roads.mjs';

// The two person segmentation roads run the same selfie model: on the fake camera's picture (a
// persona from the art generator in front of a plain wall) the WebGL-free road's mask must match
// the WebGL road's. Tolerance: a mean difference of at most 2 of 255 levels, and at most 0.5 % of
// the pixels on the other side of the person/background line.

const MASK_W = 256;
const MASK_H = 144;
/** A camera point (1280×720) in the mask, which covers the same picture at 256×144. */
const maskIndex = ([x, y]: [number, number]) =>
  Math.floor((y * MASK_H) / 720) * MASK_W + Math.floor((x * MASK_W) / 1280);

test.describe('the WebGL-free road finds the same person as the WebGL road', () => {
  const roads = segmenterRoadUrls();
  const picture = personPictureFile();

  // RGB frames are shrunk through a canvas, I420 camera frames from their planes.
  for (const [name, webglI420, wasmI420] of [
    ['from the same RGB frame', false, false],
    ['from a camera I420 frame against the canvas-shrunk RGB frame', false, true],
    ['from the same I420 frame', true, true],
  ] as const) {
    test(name, async ({ page }) => {
      await page.goto('/');
      const webgl = await runSegmenterRoad(page, roads.webgl, picture, { i420: webglI420 });
      const wasm = await runSegmenterRoad(page, roads.wasm, picture, { i420: wasmI420 });
      expect(webgl.failed).toBeUndefined();
      expect(wasm.failed).toBeUndefined();
      for (const run of [webgl, wasm]) {
        expect([run.width, run.height]).toEqual([MASK_W, MASK_H]);
        PERSON_POINTS.forEach((point) => expect(run.data[maskIndex(point)]).toBeGreaterThan(200));
        WALL_POINTS.forEach((point) => expect(run.data[maskIndex(point)]).toBeLessThan(55));
      }
      const difference = compareMasks(webgl.data, wasm.data);
      test.info().annotations.push({ type: 'mask difference', description: JSON.stringify(difference) });
      expect(difference.personShare).toBeGreaterThan(0.1);
      expect(difference.meanLevels).toBeLessThanOrEqual(2);
      expect(difference.disagreeingShare).toBeLessThanOrEqual(0.005);
    });
  }
});
