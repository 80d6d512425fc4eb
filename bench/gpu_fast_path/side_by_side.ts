// The GPU fast path live through the studio against the worker stand-in (which echoes every frame
// at once), in the desktop window (Qt WebEngine, Chromium 102, software rendering under Xvfb) and
// in Debian's Chromium with the same build of the interface, alternating rounds on the same CPU
// set: frames a second the worker receives and the page's main-thread time per frame. Run inside
// scripts/in-private-network.sh after a build; prints Markdown.

import { chromium, type Page } from '@playwright/test';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { withHost } from '../host/host_session.mjs';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';
import { startGpuWorker, type GpuWorker } from '../../tests/e2e/workers/gpu_worker';

const WARM_UP_MS = 3000;
const WINDOW_MS = 5000;
const ROUNDS = Number(process.env.NUVORA_BENCH_RUNS ?? 5);
const CHROMIUM = process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium';
const UI_OUT = process.env.NUVORA_UI_OUT ?? 'build/ui';

interface Reading {
  fps: number;
  /** Main-thread busy ms per frame the worker received. */
  msPerFrame: number;
}

async function live(page: Page, worker: GpuWorker, mode: string): Promise<Reading> {
  await page.waitForFunction(() => !!window.nuvoraStudio, null, { timeout: 30_000 });
  await page.evaluate((vpsUrl) => {
    const studio = window.nuvoraStudio!;
    studio.saveSettings({ ...studio.state.settings, vpsUrl });
  }, worker.url);
  await page.waitForFunction(() => window.nuvoraStudio!.state.engineMode === 'decart', null, { timeout: 20_000 });
  await page.evaluate((m) => window.nuvoraStudio!.setGpuMode(m as 'liveportrait' | 'faceswap_hd'), mode);
  await page.evaluate(() => window.nuvoraStudio!.goLive());
  await page.waitForFunction(() => window.nuvoraStudio!.state.telemetry.state === 'live', null, { timeout: 20_000 });
  await page.waitForTimeout(WARM_UP_MS);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name: string) => metrics.find((metric) => metric.name === name)?.value ?? 0;
    return { task: get('TaskDuration'), at: get('Timestamp'), frames: worker.socketLog.length };
  };
  const before = await read();
  await page.waitForTimeout(WINDOW_MS);
  const after = await read();
  const seconds = after.at - before.at;
  const fps = (after.frames - before.frames) / seconds;
  const busy = (after.task - before.task) / seconds;
  await page.evaluate(() => window.nuvoraStudio!.stopAll());
  return { fps, msPerFrame: (busy * 1000) / Math.max(1, fps) };
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

async function inChromium(origin: string, worker: GpuWorker, mode: string): Promise<Reading> {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(`${origin}/`);
    return await live(page, worker, mode);
  } finally {
    await browser.close();
  }
}

const inWindow = (worker: GpuWorker, mode: string): Promise<Reading> =>
  withHost(({ page }: { page: Page }) => live(page, worker, mode));

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values: number[], digits: number) =>
  `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}`;

async function main(): Promise<void> {
  const port = await freePort();
  const server = spawn('node', ['tests/e2e/support/static_server.mjs', UI_OUT, String(port)], { stdio: 'ignore' });
  const worker = await startGpuWorker({ gpu: 'Stand-in', wsFastPath: true, backend: true });
  try {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const origin = `http://127.0.0.1:${port}`;
    const rows: string[] = [];
    for (const mode of (process.env.NUVORA_BENCH_MODES ?? 'liveportrait').split(',')) {
      const sides: Record<'window' | 'chromium', Reading[]> = { window: [], chromium: [] };
      // Alternating, so a slow moment of the shared machine does not fall on one side only.
      for (let round = 0; round < ROUNDS; round += 1) {
        sides.window.push(await inWindow(worker, mode));
        sides.chromium.push(await inChromium(origin, worker, mode));
      }
      const fps = (side: Reading[]) => side.map((r) => r.fps);
      const ms = (side: Reading[]) => side.map((r) => r.msPerFrame);
      const ratios = sides.window.map((w, i) => w.fps / sides.chromium[i].fps);
      const msRatios = sides.window.map((w, i) => w.msPerFrame / sides.chromium[i].msPerFrame);
      rows.push(
        `| ${mode} | frames a second | ${median(fps(sides.chromium)).toFixed(1)} (${spread(fps(sides.chromium), 1)}) | ` +
          `${median(fps(sides.window)).toFixed(1)} (${spread(fps(sides.window), 1)}) | ` +
          `${median(ratios).toFixed(2)}× (${spread(ratios, 2)}) | ≥ 0.95× |`,
        `| ${mode} | main-thread ms per frame | ${median(ms(sides.chromium)).toFixed(1)} (${spread(ms(sides.chromium), 1)}) | ` +
          `${median(ms(sides.window)).toFixed(1)} (${spread(ms(sides.window), 1)}) | ` +
          `${median(msRatios).toFixed(2)}× (${spread(msRatios, 2)}) | ≤ 1.5× |`,
      );
    }
    console.log(
      `Medians of ${ROUNDS} alternating rounds (range in brackets; the ratio is taken round by round), ` +
        `${WINDOW_MS / 1000} s after a ${WARM_UP_MS / 1000} s warm-up, each side in a fresh process.\n`,
    );
    console.log('| mode | figure | Chromium | window | window / Chromium | goal |');
    console.log('|---|---|---|---|---|---|');
    rows.forEach((row) => console.log(row));
  } finally {
    await worker.close();
    server.kill();
  }
}

await main();
