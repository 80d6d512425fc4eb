// Demo Preview inside the desktop host (Chromium 102, software rendering under Xvfb): the renderer's
// refresh rate, the frames that reach the stage's video, and the page's main-thread busy time while
// live with the fake camera. Baseline, side by side in the same host: the renderer with its canvas
// filter only (no camera workers). A third run shows the synthetic stage (camera refused); then
// the synthetic stage's picture against the canvas's own drawing of it, and its cost by parts
// (bench/interface/demo/stage_bench.ts, bundled into the host's page).
// Run inside scripts/in-private-network.sh after a native build; prints JSON.
// NUVORA_BENCH_SCENARIOS=syntheticStage,camera runs only those scenarios (stagePicture: the picture).
import { stageBenchScript } from '../interface/demo/stage_bundle.mjs';
import { withHost } from './host_session.mjs';
import { personCameraFile } from '../../tests/e2e/support/person_camera.mjs';

const WARM_UP_MS = 3000;
const WINDOW_MS = 5000;
const RUNS = Number(process.env.NUVORA_BENCH_RUNS ?? 3);

// Virtual backgrounds: a person in front of a wall (tests/e2e/support/person_camera.mjs), with the
// room as it is and with a scene behind the person. MediaPipe's segmenter needs WebGL, which this
// engine blocklists under Xvfb unless told to ignore its GPU blocklist (llvmpipe then draws it):
// `camera` against `personRoom` shows what that switch costs by itself.
const GPU = process.env.NUVORA_BENCH_GPU_FLAGS?.split(' ') ?? ['--ignore-gpu-blocklist'];
const ALL_SCENARIOS = {
  camera: { canvasOnly: false, refuseCamera: false },
  cameraCanvasOnly: { canvasOnly: true, refuseCamera: false },
  syntheticStage: { canvasOnly: false, refuseCamera: true },
  personPlain: { canvasOnly: false, refuseCamera: false, person: true },
  personRoom: { canvasOnly: false, refuseCamera: false, person: true, flags: GPU },
  personScene: { canvasOnly: false, refuseCamera: false, person: true, flags: GPU, scene: 'bg-penthouse' },
  // The host's own flags: no WebGL, so the segmenter runs the model in LiteRT's WebAssembly.
  personSceneWithoutWebGl: { canvasOnly: false, refuseCamera: false, person: true, scene: 'bg-penthouse' },
};
const chosen = process.env.NUVORA_BENCH_SCENARIOS?.split(',').filter(Boolean);
const PICTURE = 'stagePicture';
const SCENARIOS = chosen
  ? Object.fromEntries(
      chosen
        .filter((name) => name !== PICTURE)
        .map((name) => {
          if (!ALL_SCENARIOS[name]) throw new Error(`unknown scenario ${name}`);
          return [name, ALL_SCENARIOS[name]];
        }),
    )
  : ALL_SCENARIOS;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** In the page: counts the frames presented by the stage's video and the page's refreshes. */
function countFrames(windowMs) {
  return new Promise((resolve) => {
    const video = document.querySelector('video[data-stream="ai"]');
    let presented = 0;
    let refreshes = 0;
    let open = true;
    const onVideoFrame = () => {
      presented += 1;
      if (open) video.requestVideoFrameCallback(onVideoFrame);
    };
    const onRefresh = () => {
      refreshes += 1;
      if (open) requestAnimationFrame(onRefresh);
    };
    video.requestVideoFrameCallback(onVideoFrame);
    requestAnimationFrame(onRefresh);
    setTimeout(() => {
      open = false;
      resolve({ presentedFps: (presented * 1000) / windowMs, refreshFps: (refreshes * 1000) / windowMs });
    }, windowMs);
  });
}

const BACKGROUND_WARM_UP_MS = 4000;

function hostFlags(scenario) {
  const camera = scenario.person ? [`--use-file-for-fake-video-capture=${personCameraFile()}`] : [];
  return ['--use-fake-device-for-media-stream=fps=30', ...camera, ...(scenario.flags ?? [])];
}

async function measure(scenario) {
  return withHost(
    async ({ page }) => {
      await page.evaluate(
        ([canvasOnly, refuse]) => {
          if (canvasOnly) sessionStorage.setItem('bench.canvasOnly', '1');
          if (refuse) sessionStorage.setItem('bench.refuseCamera', '1');
        },
        [scenario.canvasOnly, scenario.refuseCamera],
      );
      // The switches must be in place before the studio starts: reload with an init script.
      await page.addInitScript(() => {
        if (sessionStorage.getItem('bench.canvasOnly')) window.nuvoraDemoCanvasOnly = true;
        if (sessionStorage.getItem('bench.refuseCamera'))
          navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      });
      await page.reload();
      await page.waitForFunction(() => !!window.nuvoraStudio, null, { timeout: 20_000 });
      await page.evaluate(() => window.nuvoraStudio.goLive());
      await page.waitForFunction(() => window.nuvoraStudio.state.telemetry.state === 'live', null, { timeout: 20_000 });
      await page.waitForTimeout(WARM_UP_MS);
      let replaced = null;
      if (scenario.scene) {
        await page.evaluate((id) => window.nuvoraStudio.chooseScene({ id }), scenario.scene);
        await page.waitForTimeout(BACKGROUND_WARM_UP_MS);
        // Whether the room was replaced: the segmenter reports itself unavailable with an info toast.
        replaced = await page.evaluate(() => !window.nuvoraStudio.state.toasts.some((t) => t.tone === 'info'));
      }
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      const read = async () => {
        const { metrics } = await cdp.send('Performance.getMetrics');
        const get = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
        return { task: get('TaskDuration'), at: get('Timestamp') };
      };
      const before = await read();
      const frames = await page.evaluate(countFrames, WINDOW_MS);
      const after = await read();
      const rendererFps = await page.evaluate(() => window.nuvoraStudio.state.telemetry.fps);
      const busy = (after.task - before.task) / (after.at - before.at);
      return {
        ...frames,
        rendererFps,
        mainThreadBusy: busy,
        ...(replaced === null ? {} : { replaced: Number(replaced) }),
      };
    },
    { chromiumFlags: hostFlags(scenario) },
  );
}

/** The synthetic stage's picture and costs in the host's own page (its canvas, its Skia). */
async function stagePicture() {
  const script = await stageBenchScript();
  return withHost(async ({ page }) => {
    await page.evaluate(script);
    return {
      levels: await page.evaluate(() => window.stageBench.stageFidelity()),
      costsMs: await page.evaluate(() => window.stageBench.stageCosts(30)),
    };
  });
}

async function main() {
  const runs = Object.fromEntries(Object.keys(SCENARIOS).map((name) => [name, []]));
  // Interleaved, so a slow moment of the machine does not fall on one scenario only.
  for (let run = 0; run < RUNS; run += 1) {
    for (const [name, scenario] of Object.entries(SCENARIOS)) runs[name].push(await measure(scenario));
  }
  const summary = {};
  for (const [name, list] of Object.entries(runs)) {
    summary[name] = Object.fromEntries(
      Object.keys(list[0]).map((key) => [key, Math.round(median(list.map((entry) => entry[key])) * 1000) / 1000]),
    );
  }
  const result = { runs: RUNS, ...summary };
  if (!chosen || chosen.includes(PICTURE)) result[PICTURE] = await stagePicture();
  if (summary.camera && summary.cameraCanvasOnly) {
    result.presentedRatio = summary.camera.presentedFps / summary.cameraCanvasOnly.presentedFps;
    result.mainThreadRatio = summary.camera.mainThreadBusy / summary.cameraCanvasOnly.mainThreadBusy;
  }
  if (summary.personRoom && summary.personScene)
    result.backgroundPresentedRatio = summary.personScene.presentedFps / summary.personRoom.presentedFps;
  if (summary.personPlain && summary.personSceneWithoutWebGl)
    result.withoutWebGlPresentedRatio = summary.personSceneWithoutWebGl.presentedFps / summary.personPlain.presentedFps;
  console.log(JSON.stringify(result, null, 2));
}

await main();
