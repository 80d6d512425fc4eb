import { describe, expect, it } from 'vitest';
import { yuvToRgb, YUV_MATRICES } from '../demo/camera/yuv_script';
import { PlaneScaler, averagePlane, boxFactor, type PlaneFrame, type PlaneRect } from './plane_scaler';

/** A W×H I420 frame whose `box`×`box` luma blocks and 2·`box` chroma blocks are each one value. */
function blockFrame(width: number, height: number, box: number, format = 'I420'): PlaneFrame & { planes: Uint8Array } {
  const chromaWidth = width / 2;
  const chromaHeight = height / 2;
  const planes = new Uint8Array(width * height * 1.5);
  const blockY = (x: number, y: number) => 16 + ((Math.floor(x / box) * 37 + Math.floor(y / box) * 91) % 220);
  const blockU = (x: number, y: number) =>
    40 + ((Math.floor(x / (2 * box)) * 53 + Math.floor(y / (2 * box)) * 17) % 170);
  const blockV = (x: number, y: number) =>
    200 - ((Math.floor(x / (2 * box)) * 29 + Math.floor(y / (2 * box)) * 61) % 170);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) planes[y * width + x] = blockY(x, y);
  for (let y = 0; y < chromaHeight; y += 1)
    for (let x = 0; x < chromaWidth; x += 1) {
      planes[width * height + y * chromaWidth + x] = blockU(x * 2, y * 2);
      planes[width * height * 1.25 + y * chromaWidth + x] = blockV(x * 2, y * 2);
    }
  return {
    planes,
    format,
    colorSpace: { matrix: 'bt709', fullRange: false },
    visibleRect: { x: 0, y: 0, width, height },
    async copyTo(destination, { rect, layout }) {
      const sides = [
        { at: 0, stride: width, x: rect.x, y: rect.y, w: rect.width, h: rect.height },
        {
          at: width * height,
          stride: chromaWidth,
          x: rect.x / 2,
          y: rect.y / 2,
          w: rect.width / 2,
          h: rect.height / 2,
        },
        {
          at: width * height * 1.25,
          stride: chromaWidth,
          x: rect.x / 2,
          y: rect.y / 2,
          w: rect.width / 2,
          h: rect.height / 2,
        },
      ];
      sides.forEach((side, plane) => {
        for (let row = 0; row < side.h; row += 1) {
          const from = side.at + (side.y + row) * side.stride + side.x;
          destination.set(planes.subarray(from, from + side.w), layout[plane].offset + row * layout[plane].stride);
        }
      });
    },
  };
}

/** The RGBA the canvas's arithmetic gives pixel (x, y) of the frame's source planes. */
function sourcePixel(frame: ReturnType<typeof blockFrame>, width: number, height: number, x: number, y: number) {
  const { planes } = frame;
  const c = (y >> 1) * (width / 2) + (x >> 1);
  return yuvToRgb(
    YUV_MATRICES.bt709,
    planes[y * width + x],
    planes[width * height + c],
    planes[width * height * 1.25 + c],
  );
}

describe('scaling camera frames from their planes', () => {
  it.each([
    [{ x: 0, y: 0, width: 1280, height: 720 }, 320, 180, 4],
    [{ x: 0, y: 0, width: 1280, height: 720 }, 640, 360, 2],
    [{ x: 280, y: 0, width: 720, height: 720 }, 360, 360, 2],
    [{ x: 0, y: 0, width: 640, height: 360 }, 640, 360, 1],
    [{ x: 0, y: 0, width: 1280, height: 720 }, 480, 270, null], // not a whole factor
    [{ x: 0, y: 0, width: 1280, height: 720 }, 320, 240, null], // another shape
    [{ x: 1, y: 0, width: 720, height: 720 }, 360, 360, null], // off the chroma grid
    [{ x: 0, y: 0, width: 1280, height: 720 }, 160, 90, 8],
    [{ x: 0, y: 0, width: 1920, height: 1080 }, 320, 180, 6],
    [{ x: 0, y: 0, width: 1920, height: 1080 }, 640, 360, 3],
    [{ x: 0, y: 0, width: 1920, height: 1080 }, 192, 108, null], // boxes wider than 8
    [{ x: 0, y: 0, width: 1280, height: 720 }, 0, 0, null],
  ] as [PlaneRect, number, number, number | null][])('%o to %i×%i: box %s', (source, width, height, factor) => {
    expect(boxFactor(source, width, height)).toBe(factor);
  });

  it('averages boxes with rounding, honouring the source stride', () => {
    // 4×2 picture in a stride of 6 (two padding bytes per row), boxes of 2.
    const plane = new Uint8Array([10, 11, 200, 201, 99, 99, 12, 14, 0, 1, 99, 99]);
    const out = new Uint8Array(4);
    averagePlane(plane, 0, 6, 4, 2, 2, out, 1);
    expect([...out]).toEqual([0, 12, 101, 0]); // (10+11+12+14+2)/4 = 12.25, (200+201+0+1+2)/4 = 101
  });

  it.each([
    ['1280×720 to 320×180', 1280, 720, null, 320, 180, 4],
    ['1280×720 to 640×360', 1280, 720, null, 640, 360, 2],
    ['1920×1080 to 320×180', 1920, 1080, null, 320, 180, 6],
    ['1920×1080 to 640×360', 1920, 1080, null, 640, 360, 3],
    ['a square crop to 64×64', 256, 128, { x: 64, y: 0, width: 128, height: 128 }, 64, 64, 2],
  ])(
    '%s gives each box the colour of its block, as converting the source would',
    async (_, w, h, crop, dw, dh, box) => {
      const frame = blockFrame(w, h, box);
      const pixels = await new PlaneScaler().scale(frame, crop, dw, dh);
      expect(pixels).not.toBeNull();
      const origin = crop ?? { x: 0, y: 0 };
      const mismatches: string[] = [];
      for (let y = 0; y < dh; y += 1) {
        for (let x = 0; x < dw; x += 1) {
          const [r, g, b] = sourcePixel(frame, w, h, origin.x + x * box, origin.y + y * box);
          const at = (y * dw + x) * 4;
          const got = [pixels![at], pixels![at + 1], pixels![at + 2], pixels![at + 3]];
          if (got.join() !== [r, g, b, 255].join()) mismatches.push(`${x},${y}: ${got.join()} vs ${[r, g, b].join()}`);
        }
      }
      expect(mismatches.slice(0, 5)).toEqual([]);
    },
  );

  it('declines frames it cannot read as planes, so the worker draws them instead', async () => {
    const scaler = new PlaneScaler();
    expect(await scaler.scale(blockFrame(64, 32, 2, 'NV12'), null, 32, 16)).toBeNull();
    expect(await scaler.scale({ ...blockFrame(64, 32, 2), colorSpace: { matrix: 'rgb' } }, null, 32, 16)).toBeNull();
    expect(await scaler.scale(blockFrame(64, 32, 2), null, 48, 24)).toBeNull();
  });

  it('follows a change of picture size with the same scaler (the mode switch)', async () => {
    const scaler = new PlaneScaler();
    const frame = blockFrame(1280, 720, 4);
    const small = await scaler.scale(frame, null, 320, 180);
    const [r, g, b] = sourcePixel(frame, 1280, 720, 4 * 100, 4 * 50);
    expect([...small!.subarray((50 * 320 + 100) * 4, (50 * 320 + 100) * 4 + 3)]).toEqual([r, g, b]);
    const large = await scaler.scale(frame, null, 640, 360);
    const [r2, g2, b2] = sourcePixel(frame, 1280, 720, 2 * 301, 2 * 171);
    expect([...large!.subarray((171 * 640 + 301) * 4, (171 * 640 + 301) * 4 + 3)]).toEqual([r2, g2, b2]);
  });
});
