// The page's share of one frame for the Nuvora Camera: Demo Preview live at 1280x720 in Debian's
// Chromium with the camera on. The camera worker times each frame's copy, I420 packing and send
// (reported to the page as the performance measure "nuvora-camera-frame"); the main thread does
// nothing per frame, so its share shows as the stage's own frame rate with the camera on and off.
// The baseline, in the same page right after: the plain main-thread canvas path to the same
// pixels (drawImage of the stage video and getImageData) on each of the stage's frames.
// Run it on two cores (run.sh uses taskset).
//   node bench/camera/page_bench.mjs [RESULTS.md] [seconds]
import { spawn } from 'node:child_process';
import { appendFileSync, rmSync } from 'node:fs';
import { chromium } from '@playwright/test';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';

const out = process.argv[2] ?? 'bench/camera/RESULTS.md';
const seconds = Number(process.argv[3] ?? 10);
const file = `/dev/shm/nuvora-page-bench-${process.pid}.y4m`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

const children = [
  spawn('node', ['tests/e2e/support/static_server.mjs', process.env.NUVORA_UI_OUT ?? 'build/ui', '4173'], {
    stdio: 'ignore',
  }),
  spawn(
    process.env.NUVORA_SERVER ?? 'build/cmake/server/nuvora-server',
    [
      '--host',
      '127.0.0.1',
      '--port',
      '8787',
      '--quiet',
      '--allow-origin',
      'http://127.0.0.1:4173',
      '--camera-file',
      file,
    ],
    { stdio: 'ignore' },
  ),
];
const browser = await chromium.launch({
  executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
  args: chromiumArgs,
});
try {
  const page = await browser.newPage({ viewport: { width: 1340, height: 840 } });
  for (let i = 0; i < 100; i++) {
    const ok = await page.goto('http://127.0.0.1:4173/').then(
      () => true,
      () => false,
    );
    if (ok) break;
    await sleep(100);
  }
  await page.waitForFunction(() => !!window.nuvoraStudio?.state.accessToken);
  await page.evaluate(() => window.nuvoraStudio.goLive());
  await page.waitForFunction(() => window.nuvoraStudio.state.telemetry.state === 'live');
  await page.evaluate(() => window.nuvoraStudio.virtualCamera.turnOn());
  await page.waitForFunction(() => window.nuvoraStudio.state.virtualCamera.status === 'on');
  await sleep(2000); // past the stream's ramp-up
  const stageFps = () => page.evaluate(() => window.nuvoraStudio.state.telemetry.fps);
  await page.evaluate(() => performance.clearMeasures('nuvora-camera-frame'));
  await sleep(seconds * 1000);
  const fpsOn = await stageFps();
  const pump = await page.evaluate(() => performance.getEntriesByName('nuvora-camera-frame').map((e) => e.duration));
  const sizes = await page.evaluate(() => {
    const video = document.querySelector('video[data-stream="ai"]');
    return `${video.videoWidth}×${video.videoHeight}`;
  });
  await page.evaluate(() => window.nuvoraStudio.virtualCamera.turnOff());
  await sleep(3000);
  const fpsOff = await stageFps();
  const canvas = await page.evaluate(async (ms) => {
    const video = document.querySelector('video[data-stream="ai"]');
    const c = document.createElement('canvas');
    c.width = 1280;
    c.height = 720;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    const times = [];
    const end = performance.now() + ms;
    await new Promise((resolve) => {
      const step = () => {
        const start = performance.now();
        ctx.drawImage(video, 0, 0, 1280, 720);
        const pixels = ctx.getImageData(0, 0, 1280, 720).data;
        times.push(performance.now() - start + pixels[0] * 0);
        if (performance.now() < end) video.requestVideoFrameCallback(step);
        else resolve();
      };
      video.requestVideoFrameCallback(step);
    });
    return times;
  }, seconds * 1000);
  const row = (name, times) =>
    `| ${name} | ${(times.length / seconds).toFixed(1)} | ${quantile(times, 0.5).toFixed(2)} ms | ${quantile(times, 0.95).toFixed(2)} ms |`;
  const lines = [
    '',
    `## The page's share of a frame (${new Date().toISOString().slice(0, 10)}, Chromium ${browser.version()}, stage ${sizes}, ${seconds} s each, ${process.env.NUVORA_BENCH_CORES ?? 'all'} cores)`,
    '',
    '| path | frames a second | median | p95 |',
    '|---|---|---|---|',
    row('the camera worker: VideoFrame.copyTo, I420 packing, WebSocket send', pump),
    row('baseline: drawImage + getImageData of the stage video', canvas),
    '',
    `The stage presented ${fpsOn} frames a second with the camera on and ${fpsOff} with it off (the main thread does no per-frame work for the camera; budget 2 ms).`,
  ];
  appendFileSync(out, lines.join('\n') + '\n');
  console.log(lines.join('\n'));
} finally {
  await browser.close();
  for (const child of children) child.kill();
  rmSync(file, { force: true });
}
