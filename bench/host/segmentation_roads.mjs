// The person segmentation step, by road, in the desktop window and in Debian's Chromium on the
// same CPU set, alternating rounds: the WebGL road (MediaPipe's segmenter; in the window only with
// --ignore-gpu-blocklist, llvmpipe) and the WebGL-free road (LiteRT's WebAssembly) on the fake
// camera's picture, as an I420 camera frame. `stepMs`: the worker's own time per mask (shrink the frame, run the model,
// make the bytes), `roundTripMs`: frame posted to mask received. Medians of the rounds, with the
// lowest and highest round. Run inside scripts/in-private-network.sh (the CPU set is the caller's,
// e.g. taskset -c 0,1); prints JSON.
import { spawn } from 'node:child_process';
import { chromium } from '@playwright/test';
import { withHost } from './host_session.mjs';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';
import { personPictureFile } from '../../tests/e2e/support/person_camera.mjs';
import { runSegmenterRoad, segmenterRoadUrls } from '../../tests/e2e/support/segmenter_roads.mjs';

const ROUNDS = Number(process.env.NUVORA_BENCH_RUNS ?? 3);
const WARM_UP = 10;
const FRAMES = 60;
const PORT = 4191;
const roads = segmenterRoadUrls();
const picture = personPictureFile();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round1 = (value) => Math.round(value * 10) / 10;

async function measureRoad(page, road) {
  const run = await runSegmenterRoad(page, road, picture, { frames: WARM_UP + FRAMES, i420: true });
  if (run.failed) return { failed: run.failed };
  const steps = run.stepMs.slice(WARM_UP);
  return { stepMs: median(steps), roundTripMs: run.wallMs };
}

const inWindow = (road, flags) =>
  withHost(({ page }) => measureRoad(page, roads[road]), {
    chromiumFlags: ['--use-fake-device-for-media-stream=fps=30', ...flags],
  });

async function inChromium(road) {
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumArgs,
  });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${PORT}/index.html`);
    return await measureRoad(page, roads[road]);
  } finally {
    await browser.close();
  }
}

const CASES = {
  windowWithoutWebGl: () => inWindow('wasm', []),
  windowWebGlRoadOnLlvmpipe: () => inWindow('webgl', ['--ignore-gpu-blocklist']),
  chromiumWithoutWebGlRoad: () => inChromium('wasm'),
  chromiumWebGlRoad: () => inChromium('webgl'),
};

async function main() {
  const server = spawn(
    'node',
    ['tests/e2e/support/static_server.mjs', process.env.NUVORA_UI_OUT ?? 'build/ui', String(PORT)],
    {
      stdio: 'ignore',
    },
  );
  try {
    for (
      let i = 0;
      i < 100 &&
      !(await fetch(`http://127.0.0.1:${PORT}/index.html`).then(
        (r) => r.ok,
        () => false,
      ));
      i += 1
    )
      await new Promise((resolve) => setTimeout(resolve, 100));
    const runs = Object.fromEntries(Object.keys(CASES).map((name) => [name, []]));
    for (let r = 0; r < ROUNDS; r += 1)
      for (const [name, measure] of Object.entries(CASES)) runs[name].push(await measure());
    const summary = {};
    for (const [name, list] of Object.entries(runs)) {
      const failed = list.find((entry) => entry.failed);
      if (failed) {
        summary[name] = { failed: failed.failed };
        continue;
      }
      summary[name] = Object.fromEntries(
        ['stepMs', 'roundTripMs'].map((key) => {
          const values = list.map((entry) => entry[key]);
          return [
            key,
            { median: round1(median(values)), low: round1(Math.min(...values)), high: round1(Math.max(...values)) },
          ];
        }),
      );
    }
    const ratio = (a, b) =>
      summary[a].stepMs && summary[b].stepMs
        ? Math.round((summary[a].stepMs.median / summary[b].stepMs.median) * 100) / 100
        : null;
    console.log(
      JSON.stringify(
        {
          rounds: ROUNDS,
          framesPerRound: FRAMES,
          ...summary,
          windowWithoutWebGlAgainstChromiumWebGlRoad: ratio('windowWithoutWebGl', 'chromiumWebGlRoad'),
          windowWithoutWebGlAgainstWindowLlvmpipe: ratio('windowWithoutWebGl', 'windowWebGlRoadOnLlvmpipe'),
        },
        null,
        2,
      ),
    );
  } finally {
    server.kill();
  }
}

await main();
