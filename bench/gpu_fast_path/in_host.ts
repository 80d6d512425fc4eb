// The GPU fast path inside the desktop host (Chromium 102, software rendering under Xvfb), live
// against the worker stand-in: the page's main-thread busy share and the frames the worker
// receives, with the engine's encoding worker and, side by side in the same host, with the frames
// encoded on the main thread (the baseline). Run inside scripts/in-private-network.sh after a
// native build; prints Markdown.

import { withHost } from '../host/host_session.mjs';
import { startGpuWorker, type GpuWorker } from '../../tests/e2e/workers/gpu_worker';

const WARM_UP_MS = 3000;
const WINDOW_MS = 5000;
const RUNS = Number(process.env.NUVORA_BENCH_RUNS ?? 3);

interface Reading {
  busy: number;
  fps: number;
}

async function measure(worker: GpuWorker, mode: string, onMainThread: boolean): Promise<Reading> {
  return withHost(async ({ page }) => {
    if (onMainThread) {
      await page.evaluate(() => sessionStorage.setItem('bench.encodeOnMainThread', '1'));
      await page.addInitScript(() => {
        if (sessionStorage.getItem('bench.encodeOnMainThread')) window.nuvoraEncodeOnMainThread = true;
      });
      await page.reload();
    }
    await page.waitForFunction(() => !!window.nuvoraStudio, null, { timeout: 20_000 });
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
    return { busy: (after.task - before.task) / seconds, fps: (after.frames - before.frames) / seconds };
  });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const f1 = (value: number) => value.toFixed(1);

async function main(): Promise<void> {
  const worker = await startGpuWorker({ gpu: 'Stand-in', wsFastPath: true, backend: true });
  try {
    const rows: string[] = [];
    for (const mode of ['liveportrait', 'faceswap_hd']) {
      const runs: Record<'worker' | 'main', Reading[]> = { worker: [], main: [] };
      // Interleaved, so a slow moment of the machine does not fall on one side only.
      for (let run = 0; run < RUNS; run += 1) {
        runs.worker.push(await measure(worker, mode, false));
        runs.main.push(await measure(worker, mode, true));
      }
      const side = (list: Reading[]) => ({
        busy: median(list.map((r) => r.busy)),
        fps: median(list.map((r) => r.fps)),
      });
      const engine = side(runs.worker);
      const baseline = side(runs.main);
      // What encoding on the main thread adds per frame sent, against the encoding worker.
      const extraMs = ((baseline.busy - engine.busy) * 1000) / Math.max(1, baseline.fps);
      rows.push(
        `| ${mode} | ${f1(engine.busy * 100)} % | ${f1(engine.fps)} | ${f1(baseline.busy * 100)} % | ${f1(baseline.fps)} | ${f1(extraMs)} ms |`,
      );
    }
    console.log(
      `Medians of ${RUNS} runs each, ${WINDOW_MS / 1000} s after a ${WARM_UP_MS / 1000} s warm-up; busy share of one core.\n`,
    );
    console.log(
      '| mode | main thread, encoding worker | frames/s to the worker | main thread, encoding on the main thread (baseline) | frames/s to the worker | main-thread time the baseline adds per frame |',
    );
    console.log('|---|---|---|---|---|---|');
    rows.forEach((row) => console.log(row));
  } finally {
    await worker.close();
  }
}

await main();
