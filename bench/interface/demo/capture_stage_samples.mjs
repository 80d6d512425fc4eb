// Records what the 2D canvas itself paints for the synthetic stage's background gradient, at
// several times of its drift plus one geometry that reaches past the last colour stop, as
// reference pixels for the gradient kernel's unit tests. Samples a grid of pixels and a dense run
// through the inner circle, in the desktop host (Chromium 102) and in Debian's headless Chromium.
// Run inside scripts/in-private-network.sh after a native build:
//   node bench/interface/demo/capture_stage_samples.mjs studio/engines/demo/stage/stage_gradient_samples.json
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { withHost } from '../../host/host_session.mjs';
import { chromiumArgs } from '../../../tests/e2e/support/chromium_args.mjs';

const [out = 'studio/engines/demo/stage/stage_gradient_samples.json'] = process.argv.slice(2);
const W = 1280;
const H = 720;
const STOPS = [
  [0, '#1f293b'],
  [0.55, '#0f131c'],
  [1, '#07090d'],
];
/** Seconds into the session: the inner circle at rest, at both ends of its drift and between. */
const TIMES = [0, 1, 2.618, 4.2, 7.854, 10.5];

/** The stage's background circles at `s` seconds (the drawing's own formula). */
function stageCircles(s) {
  return [W * (0.5 + Math.sin(0.6 * s) * 0.08), H * 0.42, 40, W / 2, H / 2, W * 0.65];
}

/** Every 40th pixel from (5, 5), then every 3rd across the inner circle, where the first colour pads, and its rim. */
const GRID = { from: 5, step: 40 };
const runAcross = ([x0, y0]) => ({ y: Math.round(y0), from: Math.round(x0) - 90, to: Math.round(x0) + 90, step: 3 });

function points({ run }) {
  const list = [];
  for (let y = GRID.from; y < H; y += GRID.step) for (let x = GRID.from; x < W; x += GRID.step) list.push([x, y]);
  for (let x = run.from; x <= run.to; x += run.step) list.push([x, run.y]);
  return list;
}

const FRAMES = [
  ...TIMES.map((s) => ({ s, circles: stageCircles(s) })),
  // Not the stage: a small outer circle, so the far corners pad with the last colour.
  { s: null, circles: [600, 300, 40, 660, 380, 420] },
].map((frame) => ({ ...frame, run: runAcross(frame.circles) }));

/** In the page: paints each frame's gradient over a whole canvas and reads its points back. */
function paint([width, height, stops, frames]) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  const hex = (v) => v.toString(16).padStart(2, '0');
  return frames.map(({ circles, points }) => {
    const gradient = ctx.createRadialGradient(...circles);
    for (const [offset, colour] of stops) gradient.addColorStop(offset, colour);
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, width, height);
    const data = ctx.getImageData(0, 0, width, height).data;
    return points.map(([x, y]) => [0, 1, 2].map((c) => hex(data[(y * width + x) * 4 + c])).join('')).join('');
  });
}

const args = [W, H, STOPS, FRAMES.map((frame) => ({ circles: frame.circles, points: points(frame) }))];
const host = await withHost(async ({ page }) => ({
  browser: await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0]),
  rgb: await page.evaluate(paint, args),
}));
const browser = await chromium.launch({
  executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
  args: chromiumArgs,
});
let headless;
try {
  const page = await browser.newPage();
  headless = { browser: `Chromium ${browser.version()}`, rgb: await page.evaluate(paint, args) };
} finally {
  await browser.close();
}
writeFileSync(
  out,
  JSON.stringify({
    width: W,
    height: H,
    stops: STOPS,
    grid: GRID,
    frames: FRAMES,
    recorded: [
      { browser: `${host.browser} (desktop host), software canvas`, rgb: host.rgb },
      { browser: `${headless.browser}, software canvas`, rgb: headless.rgb },
    ],
  }) + '\n',
);
console.log(`wrote ${out}`);
