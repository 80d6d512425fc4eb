// Main-thread busy share of a whole live demo session: the built studio in Debian's Chromium
// (software rendering, fake camera and microphone), Go Live pressed on the dock, then the page's
// main-thread task time over a fixed window, read from the DevTools Performance metrics. That time
// holds everything the studio does there: the renderer's refresh loop, the microphone meter and
// React redrawing the views that follow them.
//
// Side by side in one browser: the studio in standby (the floor), the shipped session with a
// camera, the same in focus view (no voice bar on screen), the same session with the demo camera
// drawn by the canvas alone (the baseline), and the synthetic stage (camera refused). Run inside scripts/in-private-network.sh.
// Usage: node session_bench.mjs OUT.json [LABEL]
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';

const [out = 'build/bench-session/session.json', label = 'all cores'] = process.argv.slice(2);
const folder = process.env.NUVORA_UI_OUT ?? 'build/ui-bench-session';
const port = 4188;
const origin = `http://127.0.0.1:${port}`;
const WARM_UP_MS = 3000;
const WINDOW_MS = 8000;
const RUNS = 3;
const args = chromiumArgs;

const SCENARIOS = {
  standby: { live: false },
  camera: { live: true },
  // The same session with the voice bar (and its level meter) off screen: the stage alone.
  cameraFocusView: { live: true, focusView: true },
  cameraCanvasOnly: { live: true, canvasOnly: true },
  synthetic: { live: true, refuseCamera: true },
};

const server = spawn('node', ['tests/e2e/support/static_server.mjs', folder, String(port)], { stdio: 'inherit' });

async function waitForServer() {
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('studio server did not start');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function openStudio(browser, { canvasOnly = false, refuseCamera = false }) {
  const page = await browser.newPage({ viewport: { width: 1340, height: 840 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.route('http://127.0.0.1:8787/**', (route) =>
    route.request().url().endsWith('/api/session')
      ? route.fulfill({
          status: 200,
          contentType: 'application/json',
          headers: { 'Access-Control-Allow-Origin': '*' },
          body: '{"accessToken":"tok-bench","providers":{}}',
        })
      : route.abort(),
  );
  await page.addInitScript(
    ([canvas, refuse]) => {
      if (canvas) window.nuvoraDemoCanvasOnly = true;
      if (refuse)
        navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    },
    [canvasOnly, refuseCamera],
  );
  await page.goto(`${origin}/`);
  await page.getByRole('banner').waitFor();
  return page;
}

/** Main-thread task time per wall second over the window, and the live frame rate the studio showed. */
async function measure(browser, scenario) {
  const page = await openStudio(browser, scenario);
  try {
    if (scenario.live) {
      await page
        .getByRole('navigation', { name: 'Camera studio controls' })
        .getByRole('button', { name: 'Go Live' })
        .click();
      await page.waitForFunction(() => window.nuvoraStudio?.state.telemetry.state === 'live');
    }
    if (scenario.focusView) await page.keyboard.press('f');
    await page.waitForTimeout(WARM_UP_MS);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const read = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
      return { task: get('TaskDuration'), script: get('ScriptDuration'), at: get('Timestamp') };
    };
    const before = await read();
    const fpsSamples = [];
    for (let waited = 0; waited < WINDOW_MS; waited += 1000) {
      await page.waitForTimeout(1000);
      fpsSamples.push(await page.evaluate(() => window.nuvoraStudio.state.telemetry.fps));
    }
    const after = await read();
    const seconds = after.at - before.at;
    return {
      busy: (after.task - before.task) / seconds,
      script: (after.script - before.script) / seconds,
      fps: median(fpsSamples),
    };
  } finally {
    await page.close();
  }
}

async function main() {
  await waitForServer();
  const browser = await chromium.launch({ executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium', args });
  try {
    const runs = Object.fromEntries(Object.keys(SCENARIOS).map((name) => [name, []]));
    // Interleaved, so a slow moment of the machine does not fall on one scenario only.
    for (let run = 0; run < RUNS; run += 1) {
      for (const [name, scenario] of Object.entries(SCENARIOS)) {
        console.error(`session bench (${label}): ${name}, run ${run + 1} of ${RUNS}`);
        runs[name].push(await measure(browser, scenario));
      }
    }
    const summary = Object.fromEntries(
      Object.entries(runs).map(([name, results]) => [
        name,
        {
          busyShare: median(results.map((r) => r.busy)),
          scriptShare: median(results.map((r) => r.script)),
          fps: median(results.map((r) => r.fps)),
        },
      ]),
    );
    const page = await browser.newPage();
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    await page.close();
    const result = {
      label,
      cores,
      windowMs: WINDOW_MS,
      runs: RUNS,
      summary,
      ratioToCanvasOnly: summary.camera.busyShare / summary.cameraCanvasOnly.busyShare,
      raw: runs,
    };
    writeFileSync(out, JSON.stringify(result, null, 2));
    console.log(JSON.stringify({ label, cores, summary, ratioToCanvasOnly: result.ratioToCanvasOnly }, null, 2));
  } finally {
    await browser.close();
  }
}

main()
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  })
  .finally(() => server.kill());
