// Drives the GPU fast path benchmark page in Debian's Chromium (software rendering, fake camera)
// against the GPU worker stand-in, and prints one run's figures as Markdown. Run inside
// scripts/in-private-network.sh: everything is on loopback. Usage: node run_bench.mjs [LABEL]

import { spawn } from 'node:child_process';
import { chromium, type CDPSession, type Page } from 'playwright-core';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';
import { startGpuWorker } from '../../tests/e2e/workers/gpu_worker';

const label = process.argv[2] ?? 'all cores';
const port = 4189;
const origin = `http://127.0.0.1:${port}`;
const VPS = 'http://127.0.0.1:8787';
const SENDER_MS = 4000;
const SESSION_MS = 5000;

async function waitForServer(): Promise<void> {
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('benchmark page server did not start');
}

async function taskSeconds(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0;
}

/** Main-thread milliseconds per captured frame: busy time with the sender minus busy time idle, over its frames. */
async function senderCost(page: Page, cdp: CDPSession, width: number, quality: number, onMainThread: boolean) {
  const idleStart = await taskSeconds(cdp);
  await page.evaluate((ms) => window.gpuBench.idle(ms), SENDER_MS);
  const idle = (await taskSeconds(cdp)) - idleStart;
  const start = await taskSeconds(cdp);
  const run = await page.evaluate(([w, q, ms, main]) => window.gpuBench.sender(w, q, ms, main), [
    width,
    quality,
    SENDER_MS,
    onMainThread,
  ] as const);
  const busy = (await taskSeconds(cdp)) - start;
  return { ...run, mainMs: (Math.max(0, busy - idle) * 1000) / Math.max(1, run.frames) };
}

const f1 = (value: number) => value.toFixed(1);
const f2 = (value: number) => value.toFixed(2);

async function main(): Promise<void> {
  await waitForServer();
  const worker = await startGpuWorker({ gpu: 'Stand-in', wsFastPath: true });
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumArgs,
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.route(`${VPS}/api/personalive/session`, (route) =>
      route.fulfill({
        status: 200,
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*' },
        body: JSON.stringify({ baseUrl: worker.url }),
      }),
    );
    await page.goto(`${origin}/index.html`);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);

    const rows: string[] = [];
    for (const [name, width, quality] of [
      ['liveportrait', 320, 0.62],
      ['faceswap_hd', 640, 0.72],
    ] as const) {
      for (const onMainThread of [false, true]) {
        const cost = await senderCost(page, cdp, width, quality, onMainThread);
        const how = onMainThread ? 'baseline: canvas on the main thread' : 'engine: encoding worker';
        rows.push(
          `| ${name} | ${width} | ${how} | ${f2(cost.mainMs)} ms (${f1((cost.mainMs / 28) * 100)} %) | ${f2(cost.stepMs)} ms | ${f1(cost.encodeMs)} ms | ${Math.round(cost.bytes / 100) / 10} kB | ${f1(cost.frames / (SENDER_MS / 1000))} |`,
        );
      }
    }

    const sessions: string[] = [];
    for (const mode of ['liveportrait', 'faceswap_hd']) {
      await page.evaluate(([vps, m]) => window.gpuBench.connect(vps, m), [VPS, mode]);
      await page.waitForTimeout(1000);
      const before = worker.socketLog.length;
      await page.waitForTimeout(SESSION_MS);
      const received = worker.socketLog.length - before;
      const reported = await page.evaluate(() => window.gpuBench.reportedFps());
      await page.evaluate(() => window.gpuBench.disconnect());
      const last = worker.socketLog.at(-1) as { width: number; height: number };
      sessions.push(
        `| ${mode} | ${last.width}×${last.height} | ${f1(received / (SESSION_MS / 1000))} | ${f1(reported)} | ${f1(1000 / 28)} |`,
      );
    }

    console.log(`## ${label} (${cores} logical cores)\n`);
    console.log('Sender, per captured frame (4 s each, 28 ms spacing, one encoding at a time):\n');
    console.log(
      '| mode | width | encoder | main thread per frame (share of 28 ms) | encode call | to encoded bytes | WebP size | frames/s |',
    );
    console.log('|---|---|---|---|---|---|---|---|');
    rows.forEach((row) => console.log(row));
    console.log('\nEngine against the worker stand-in (echo), 5 s after a 1 s warm-up:\n');
    console.log(
      '| mode | frames sent | received by the worker /s | engine-reported arrivals /s | ceiling of the 28 ms spacing /s |',
    );
    console.log('|---|---|---|---|---|');
    sessions.forEach((row) => console.log(row));
    console.log('');
  } finally {
    await browser.close();
    await worker.close();
  }
}

const server = spawn(
  'node',
  ['tests/e2e/support/static_server.mjs', process.env.NUVORA_BENCH_OUT ?? 'build/bench-gpu-fast-path', String(port)],
  { stdio: 'inherit' },
);
main()
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  })
  .finally(() => server.kill());
