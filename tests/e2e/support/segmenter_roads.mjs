// Runs the studio's two person segmentation workers (the WebGL road and the WebGL-free road) from a
// built interface on one picture, in a page of that interface's origin: the masks they return and
// what each took. For the mask comparison test and the segmentation benchmarks.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

/** The built workers' addresses: `webgl` (a module worker) and `wasm` (a classic worker). */
export function segmenterRoadUrls(uiDir = process.env.NUVORA_UI_OUT ?? 'build/ui') {
  const files = readdirSync(join(uiDir, 'assets'));
  const find = (prefix) => {
    const file = files.find((name) => name.startsWith(prefix) && name.endsWith('.js'));
    if (!file) throw new Error(`no ${prefix}*.js in ${uiDir}/assets; build the interface first`);
    return `/assets/${file}`;
  };
  return {
    webgl: { url: find('segmenter_worker-'), type: 'module' },
    wasm: { url: find('segmenter_wasm_worker-'), type: 'classic' },
  };
}

/**
 * In the page: loads one road, segments `frames` copies of the picture one after another, as an
 * RGB frame or, with `i420`, as a camera gives it (I420, BT.601 studio range).
 */
async function runInPage({ road, jpegBase64, frames, i420 }) {
  const bytes = Uint8Array.from(atob(jpegBase64), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
  const { width: w, height: h } = bitmap;
  let planes = null;
  if (i420) {
    const ctx = new OffscreenCanvas(w, h).getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const rgba = ctx.getImageData(0, 0, w, h).data;
    planes = new Uint8Array(w * h * 1.5);
    const at = (x, y, c) => rgba[(y * w + x) * 4 + c];
    for (let y = 0; y < h; y += 1)
      for (let x = 0; x < w; x += 1)
        planes[y * w + x] = 16 + (65.481 * at(x, y, 0) + 128.553 * at(x, y, 1) + 24.966 * at(x, y, 2)) / 255;
    for (let y = 0; y < h / 2; y += 1)
      for (let x = 0; x < w / 2; x += 1) {
        const mean = (c) =>
          (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) / 4;
        const [r, g, b] = [mean(0), mean(1), mean(2)];
        planes[w * h + y * (w / 2) + x] = 128 + (-37.797 * r - 74.203 * g + 112 * b) / 255;
        planes[w * h * 1.25 + y * (w / 2) + x] = 128 + (112 * r - 93.786 * g - 18.214 * b) / 255;
      }
  }
  const makeFrame = (timestamp) =>
    planes
      ? new VideoFrame(planes, {
          format: 'I420',
          codedWidth: w,
          codedHeight: h,
          timestamp,
          colorSpace: { matrix: 'smpte170m', primaries: 'smpte170m', transfer: 'smpte170m', fullRange: false },
        })
      : new VideoFrame(bitmap, { timestamp });
  const worker = new Worker(road.url, { type: road.type });
  const next = () =>
    new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => resolve({ type: 'failed', message: event.message || 'worker error' });
    });
  try {
    let reply = next();
    worker.postMessage({ type: 'load', width: 256, height: 144 });
    const loaded = await reply;
    if (loaded.type !== 'ready') return { failed: loaded.message ?? loaded.type };
    const stepMs = [];
    let mask = null;
    const started = performance.now();
    for (let i = 0; i < frames; i += 1) {
      const frame = makeFrame(i * 33_333);
      reply = next();
      worker.postMessage({ type: 'frame', frame, time: i * 33.333 }, [frame]);
      const answer = await reply;
      if (answer.type !== 'mask') return { failed: answer.message ?? answer.type };
      stepMs.push(answer.ms);
      mask = answer;
    }
    const wallMs = (performance.now() - started) / frames;
    return { loadMs: loaded.loadMs, stepMs, wallMs, width: mask.width, height: mask.height, data: [...mask.data] };
  } finally {
    worker.terminate();
  }
}

/**
 * Runs `road` in `page` (which must show the built interface's origin) on the JPEG at `picture`;
 * `i420` hands it over as a camera's I420 frame.
 */
export function runSegmenterRoad(page, road, picture, { frames = 1, i420 = false } = {}) {
  const jpegBase64 = readFileSync(picture).toString('base64');
  return page.evaluate(runInPage, { road, jpegBase64, frames, i420 });
}

/**
 * How far two masks of confidence bytes differ: the mean and 99th percentile of the absolute
 * differences in levels, and the share of pixels one calls person (≥ 128) and the other not.
 */
export function compareMasks(a, b) {
  if (a.length !== b.length) throw new Error(`masks of ${a.length} and ${b.length} pixels`);
  const differences = a.map((value, i) => Math.abs(value - b[i])).sort((x, y) => x - y);
  const disagreeing = a.filter((value, i) => value >= 128 !== b[i] >= 128).length;
  return {
    meanLevels: differences.reduce((sum, d) => sum + d, 0) / a.length,
    p99Levels: differences[Math.floor(0.99 * (a.length - 1))],
    disagreeingShare: disagreeing / a.length,
    personShare: a.filter((value) => value >= 128).length / a.length,
  };
}
