// Writes the live-session benchmark figures (JSON from session_bench.mjs) as Markdown against the
// budget. Usage: node session_report.mjs RESULT.json... > session_results.md
import { readFileSync } from 'node:fs';

const BUDGET = 0.25;
const results = process.argv.slice(2).map((file) => JSON.parse(readFileSync(file, 'utf8')));
const pct = (share) => `${(share * 100).toFixed(1)} %`;
const verdict = (share) => (share <= BUDGET ? 'within' : 'over');
const rows = [
  ['standby', 'studio in standby (floor)'],
  ['camera', 'live with camera, as shipped'],
  ['cameraFocusView', 'the same in focus view (only the stage drawn)'],
  ['cameraCanvasOnly', 'live with camera, canvas-only camera drawing (baseline)'],
  ['synthetic', 'live on the synthetic stage (camera refused)'],
];
const lines = [
  '# Live demo session: main-thread busy share',
  '',
  `Measured ${new Date().toISOString().slice(0, 10)} with bench/interface/session_run.sh: the built studio in headless`,
  "Chromium (`--disable-gpu`, fake camera and microphone), Go Live pressed on the dock, then the page's",
  `main-thread task time (DevTools \`TaskDuration\`) over ${results[0].windowMs / 1000} s after a 3 s warm-up; median of ${results[0].runs} interleaved runs.`,
  'Budget: at most 25 % of one core for mic meter + renderer + React. The renderer alone is',
  'measured by bench/interface/run.sh (RESULTS.md).',
  '',
];
for (const result of results) {
  const { summary } = result;
  lines.push(`## ${result.label} (${result.cores} logical processors reported)`, '');
  lines.push('| session | main-thread busy | of which script | live fps shown |', '|---|---|---|---|');
  for (const [key, text] of rows) {
    const s = summary[key];
    lines.push(`| ${text} | ${pct(s.busyShare)} | ${pct(s.scriptShare)} | ${s.fps} |`);
  }
  const meter = summary.camera.busyShare - summary.cameraFocusView.busyShare;
  lines.push(
    '',
    `- Shipped camera session: ${pct(summary.camera.busyShare)}, ${verdict(summary.camera.busyShare)} the budget; ` +
      `÷ canvas-only baseline: ${result.ratioToCanvasOnly.toFixed(2)}.`,
    `- The same session with only the stage on screen: ${pct(summary.cameraFocusView.busyShare)}, ` +
      `${verdict(summary.cameraFocusView.busyShare)} the budget; the views that focus view hides cost the other ${pct(meter)}.`,
    '',
  );
}
lines.push(
  '## Reading',
  '',
  "What the views around the stage cost is mostly the voice bar's level meter, which changes on every",
  'display frame while the microphone is live. As ten styled bars it cost about a fifth of a core on two cores',
  '(each change a style pass, a repaint and a composite; before that, a 60 ms CSS `transition` restarted on',
  'every bar each frame kept them animating without pause: about 36 % of the session on all cores). Drawn on',
  'one 48×22 canvas from a store subscription it costs about half of that. Where the engine has a track',
  'generator but its capture stream already keeps RGB (current Chromium), the demo canvas keeps its own',
  'capture stream: making the frames in the page cost about 14 % of a core there.',
  '',
);
console.log(lines.join('\n'));
