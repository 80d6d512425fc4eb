import { describe, expect, it } from 'vitest';
import { gpuFrameLayout, relayFrameLayout } from './frame_layout';

describe('placing a worker frame on the 1280×720 output', () => {
  it.each([
    // 4:3 (1.33 against 1.78): fitted at full height, over a backdrop that fills the canvas.
    [640, 480, { x: 0, y: -120, width: 1280, height: 960 }, { x: 160, y: 0, width: 960, height: 720 }],
    // Portrait 9:16: a narrow column over the backdrop.
    [
      360,
      640,
      { x: 0, y: -777.7777777777778, width: 1280, height: 2275.5555555555557 },
      { x: 437.5, y: 0, width: 405, height: 720 },
    ],
    // 1.82 and 1.66 lie within 0.12 of 16:9: stretched, no backdrop.
    [1280, 704, null, { x: 0, y: 0, width: 1280, height: 720 }],
    [1200, 720, null, { x: 0, y: 0, width: 1280, height: 720 }],
    [320, 180, null, { x: 0, y: 0, width: 1280, height: 720 }],
    // 2.0 is past the tolerance: letterboxed over the backdrop.
    [1280, 640, { x: -80, y: 0, width: 1440, height: 720 }, { x: 0, y: 40, width: 1280, height: 640 }],
  ])('%i×%i', (width, height, backdrop, main) => {
    expect(gpuFrameLayout(width, height, 1280, 720)).toEqual({ backdrop, main });
  });

  it('fits the relay worker’s square frames over a backdrop, always', () => {
    expect(relayFrameLayout(512, 512, 1280, 720)).toEqual({
      backdrop: { x: 0, y: -280, width: 1280, height: 1280 },
      main: { x: 280, y: 0, width: 720, height: 720 },
    });
  });
});
