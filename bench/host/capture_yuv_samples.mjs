// Records what the desktop host's 2D canvas (Chromium 102, software) makes of 4:2:0 camera
// samples in each colour space the demo renderer converts itself, as reference values for the
// YUV unit tests. Each sample fills a 2×2 block of a frame drawn with drawImage and read back.
// Run inside scripts/in-private-network.sh after a native build:
//   node bench/host/capture_yuv_samples.mjs studio/engines/demo/camera/yuv_canvas_samples.json
import { writeFileSync } from 'node:fs';
import { withHost } from './host_session.mjs';

const [out = 'studio/engines/demo/camera/yuv_canvas_samples.json'] = process.argv.slice(2);

const SPACES = {
  bt601: { matrix: 'smpte170m', primaries: 'smpte170m', transfer: 'smpte170m', fullRange: false },
  bt601Full: { matrix: 'smpte170m', primaries: 'smpte170m', transfer: 'smpte170m', fullRange: true },
  bt709: { matrix: 'bt709', primaries: 'bt709', transfer: 'bt709', fullRange: false },
  bt709Full: { matrix: 'bt709', primaries: 'bt709', transfer: 'bt709', fullRange: true },
};

/** The range edges of every plane, then pseudo-random samples. */
function inputs(random) {
  const list = [];
  for (const y of [0, 16, 17, 128, 234, 235, 255])
    for (const u of [0, 16, 128, 240, 255]) for (const v of [0, 16, 128, 240, 255]) list.push([y, u, v]);
  let seed = 4242;
  for (let i = 0; i < random; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) | 0;
    list.push([(seed >>> 8) & 255, (seed >>> 16) & 255, (seed >>> 24) & 255]);
  }
  return list;
}

/** In the page: draws the samples as one I420 frame per colour space and reads the RGB back. */
function drawSamples([samples, spaces]) {
  const columns = 32;
  const width = columns * 2;
  const height = Math.ceil(samples.length / columns) * 2;
  const result = {};
  for (const [name, colorSpace] of Object.entries(spaces)) {
    const data = new Uint8Array((width * height * 3) / 2);
    const uAt = width * height;
    const vAt = uAt + (width / 2) * (height / 2);
    samples.forEach(([y, u, v], i) => {
      const bx = i % columns;
      const by = Math.floor(i / columns);
      for (const [dx, dy] of [
        [0, 0],
        [1, 0],
        [0, 1],
        [1, 1],
      ])
        data[(by * 2 + dy) * width + bx * 2 + dx] = y;
      data[uAt + by * (width / 2) + bx] = u;
      data[vAt + by * (width / 2) + bx] = v;
    });
    const frame = new VideoFrame(data, {
      format: 'I420',
      codedWidth: width,
      codedHeight: height,
      timestamp: 0,
      colorSpace,
    });
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(frame, 0, 0);
    frame.close();
    const pixels = ctx.getImageData(0, 0, width, height).data;
    result[name] = samples.map((_, i) => {
      const at = (Math.floor(i / columns) * 2 * width + (i % columns) * 2) * 4;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    });
  }
  return result;
}

const samples = inputs(200);
const recorded = await withHost(async ({ page }) => {
  const output = await page.evaluate(drawSamples, [samples, SPACES]);
  return { browser: await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0]), output };
});
writeFileSync(
  out,
  JSON.stringify({
    browser: `${recorded.browser} (desktop host), software canvas`,
    input: samples,
    output: recorded.output,
  }) + '\n',
);
console.log(`wrote ${out}`);
