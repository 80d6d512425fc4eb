// Turns the demo renderer's benchmark JSON files into Markdown against the budgets.
// Usage: node report.mjs RUN.json [RUN.json …] > section.md
import { readFileSync } from 'node:fs';

const FRAME_BUDGET_MS = 12;
const LEVELS_BUDGET = 4;
const BUSY_BUDGET = 0.25;

const ms = (v) => `${v.toFixed(1)} ms`;
const pct = (v) => `${(v * 100).toFixed(1)} %`;
const ok = (pass) => (pass ? 'within' : '**over**');
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

function frameTable(run) {
  const lines = [
    '| look | plain canvas path (baseline) | engine, 1 worker | engine, 2 workers | ratio (best engine / baseline) | worker copy + kernel (1 worker) | main-thread compositing | max level difference |',
    '|---|---|---|---|---|---|---|---|',
  ];
  for (const look of Object.keys(run.baseline)) {
    const base = run.baseline[look];
    const e1 = run.engine1[look];
    const e2 = run.engine2[look];
    const best = Math.min(e1.elapsed, e2.elapsed);
    lines.push(
      `| ${look} | ${ms(base)} | ${ms(e1.elapsed)} | ${ms(e2.elapsed)} | ${(best / base).toFixed(2)} | ${ms(e1.copy)} + ${ms(e1.kernel)} | ${ms(e1.draw)} | ${run.fidelity[look].max} |`,
    );
  }
  return lines.join('\n');
}

function summary(run) {
  const looks = Object.keys(run.baseline);
  const workers = Math.max(1, Math.min(2, run.cores));
  const chosen = workers === 1 ? run.engine1 : run.engine2;
  const frame = median(looks.map((l) => chosen[l].elapsed));
  const base = median(looks.map((l) => run.baseline[l]));
  const levels = Math.max(...looks.map((l) => run.fidelity[l].max));
  const drawnLevels = Math.max(...looks.map((l) => run.fidelityDrawn[l].max));
  const kernelLevels = Math.max(...Object.values(run.kernelFidelity).map((v) => v.max));
  const drawn = median(looks.map((l) => run.engineDrawn[l].elapsed));
  const s = run.sessions;
  return [
    `- One 1280×720 camera frame (median over the looks, ${workers} worker${workers > 1 ? 's' : ''} as the engine picks for ${run.cores} cores): ${ms(frame)} against the baseline's ${ms(base)} — ratio ${(frame / base).toFixed(2)}; budget ${FRAME_BUDGET_MS} ms: ${ok(frame <= FRAME_BUDGET_MS)}.`,
    `- Same picture: at most ${levels} levels per channel from the baseline on a camera frame (${drawnLevels} on the drawn-copy path); budget ${LEVELS_BUDGET}: ${ok(Math.max(levels, drawnLevels) <= LEVELS_BUDGET)}. The look kernel alone against the canvas filter over 921,600 distinct colours: at most ${kernelLevels}.`,
    `- Main-thread busy time of a live session with the camera (Cyberpunk look, output shown in a video element): ${pct(s.camera.busy)} of one core against ${pct(s.cameraPlain.busy)} for the plain canvas path — ratio ${(s.camera.busy / s.cameraPlain.busy).toFixed(2)}; budget 25 %: ${ok(s.camera.busy <= BUSY_BUDGET)}. Drawing rate ${s.camera.fps} against ${s.cameraPlain.fps} frames per second.`,
    `- Synthetic stage session (no camera): ${pct(s.synthetic.busy)} of one core at ${s.synthetic.fps} frames per second: ${ok(s.synthetic.busy <= BUSY_BUDGET)}.`,
    `- Drawn-copy path (engines without \`copyTo\` to RGBX whose frames are not 4:2:0 at the canvas size; Chromium 102 with such frames reads their planes instead, bench/host; the frame is drawn onto a worker canvas and read back, by a single worker as the engine then runs it): ${ms(drawn)} per frame, off the main thread.`,
    ...stageSummary(run.stage),
    ...backgroundSummary(run.background),
  ].join('\n');
}

/** A scene behind the person (segmentation beside the bands) against the room as it is. */
export function backgroundSummary(background) {
  if (!background) return [];
  return Object.values(background).map(
    (b) =>
      `- Virtual background (${b.look}; camera films a person in front of a wall): one frame with a scene behind the person ${ms(b.scene.elapsed)} against ${ms(b.room.elapsed)} with the room as it is — ratio ${b.ratio.toFixed(2)}; band workers ${ms(b.scene.worker)} against ${ms(b.room.worker)}; ${b.masksPerSecond.toFixed(1)} masks a second; model loaded in ${ms(b.modelLoadMs)}; budget ${FRAME_BUDGET_MS} ms: ${ok(b.scene.elapsed <= FRAME_BUDGET_MS)}.`,
  );
}

/** The synthetic stage computed (background kernel, portrait through the look kernel) against the canvas's own drawing. */
function stageSummary(stage) {
  if (!stage) return [];
  const { levels, costs } = stage;
  const worst = Math.max(...Object.values(levels).map((v) => v.max));
  const perScene = Object.entries(levels)
    .map(([scene, v]) => `${scene} ${v.max}`)
    .join(', ');
  return [
    `- Synthetic stage computed as in the desktop host (background by the ${costs.painter} gradient kernel, portrait filter by the look kernel) against the canvas's own drawing, whole frames at 8 times of the drift and bob: at most ${worst} levels per channel (${perScene}); budget 2: ${ok(worst <= 2)}.`,
    `- One computed synthetic-stage frame (${costs.persona}, completion forced): ${ms(costs.stage)} against ${ms(costs.canvasStage)} for the canvas's own drawing — ratio ${costs.ratio.toFixed(2)} (background ${ms(costs.background)}, portrait ${ms(costs.portrait)} against ${ms(costs.canvasPortrait)}). Here the live session leaves the stage to the canvas, whose capture stream rasterises only the frames it takes (the session figure above); the computed stage is the desktop host's road.`,
  ];
}

if (process.argv[1]?.endsWith('report.mjs')) main();

function main() {
  const runs = process.argv.slice(2).map((file) => JSON.parse(readFileSync(file, 'utf8')));
  const out = ['## Demo renderer', ''];
  out.push(
    'Headless Chromium (Debian, software rendering: `--disable-gpu`), fake camera at 1280×720 and 30 fps. ' +
      "Baseline: the plain canvas path drawn on the main thread (the look as the 2D context's `filter`, a tint fill, " +
      'a radial-gradient vignette), completion forced each frame. Engine: camera frames read from the track, filtered ' +
      'in band workers (`VideoFrame.copyTo` RGBX, look kernel in WebAssembly SIMD), composited on the canvas with the ' +
      'corner tile and a pre-rendered vignette; a frame is timed from its read off the track to the composited canvas, ' +
      'completion forced. Level differences compare both paths on the very same camera frame. Runs on a shared ' +
      'machine vary by a few milliseconds from one run to the next; the two-core run holds the whole browser to ' +
      'cores 0 and 1, where other work may also run.',
    '',
  );
  for (const run of runs) {
    out.push(`### ${run.label} (${run.cores} cores reported)`, '', summary(run), '', frameTable(run), '');
  }
  process.stdout.write(out.join('\n'));
}
