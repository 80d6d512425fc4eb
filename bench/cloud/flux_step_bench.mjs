// Runs the Flux send step benchmark page in Debian's headless Chromium (fake 1280×720 camera at
// 30 fps) and writes the per-frame figures as JSON. Run inside scripts/in-private-network.sh.
// Usage: node flux_step_bench.mjs OUT.json [LABEL]
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';

const [out = 'build/bench-cloud-results/flux.json', label = 'all cores'] = process.argv.slice(2);
const folder = process.env.NUVORA_BENCH_OUT ?? 'build/bench-cloud';
const port = 4189;
const origin = `http://127.0.0.1:${port}`;
const FRAMES = 120;

const server = spawn('node', ['tests/e2e/support/static_server.mjs', folder, String(port)], { stdio: 'inherit' });
try {
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) break;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumArgs,
  });
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  const result = await page.evaluate((frames) => window.fluxStepBench(frames), FRAMES);
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);
  await browser.close();
  writeFileSync(out, JSON.stringify({ label, cores, ...result }));
} finally {
  server.kill();
}
