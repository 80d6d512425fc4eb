// Records what Chromium's 2D canvas filter makes of a fixed set of colours under the studio's
// looks and single filter functions, as reference values for the colour-kernel unit tests.
// Run inside scripts/in-private-network.sh after building the benchmark page:
//   node bench/interface/demo/capture_filter_samples.mjs studio/engines/demo/look/canvas_filter_samples.json
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [out = 'studio/engines/demo/look/canvas_filter_samples.json'] = process.argv.slice(2);
const port = 4188;
const FILTERS = [
  'contrast(1.06) saturate(1.08)',
  'contrast(1.08) saturate(1.14)',
  'contrast(1.25) saturate(1.45) hue-rotate(-16deg)',
  'contrast(1.3) saturate(1.45) brightness(1.04)',
  'contrast(1.1) saturate(1.32) brightness(1.06)',
  'grayscale(1) contrast(1.34) brightness(1.02)',
  'contrast(1.12) saturate(1.22) sepia(0.24)',
  'contrast(1.22) saturate(1.4) hue-rotate(155deg) brightness(1.08)',
  'contrast(0.5)',
  'brightness(1.5)',
  'saturate(2) saturate(0.5)',
  'hue-rotate(90deg)',
  'grayscale(0.5)',
  'sepia(1)',
  'invert(0.3)',
];

function colours(count) {
  const out = [];
  let seed = 2024;
  for (let i = 0; i < count; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) | 0;
    out.push([(seed >>> 8) & 255, (seed >>> 16) & 255, (seed >>> 24) & 255]);
  }
  return out;
}

const server = spawn('node', ['tests/e2e/support/static_server.mjs', 'build/bench-interface', String(port)], {
  stdio: 'inherit',
});
try {
  await new Promise((resolve) => setTimeout(resolve, 700));
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--disable-gpu'],
  });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  const input = [[0, 0, 0], [255, 255, 255], [255, 0, 0], [0, 255, 0], [0, 0, 255], [128, 128, 128], ...colours(150)];
  const samples = await page.evaluate(([c, f]) => window.canvasSamples(c, f), [input, FILTERS]);
  const version = browser.version();
  await browser.close();
  writeFileSync(out, JSON.stringify({ browser: `Chromium ${version}, software canvas`, input, samples }) + '\n');
  console.log(`wrote ${out}`);
} finally {
  server.kill();
}
