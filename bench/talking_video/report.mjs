// Turns the JSON of run_browser.mjs / run_host.mjs runs into the Markdown of RESULTS.md.
// Usage: node report.mjs LABEL=FILE.json ...
import { readFileSync } from 'node:fs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const GOAL = 5;

for (const argument of process.argv.slice(2)) {
  const [label, file] = argument.split('=');
  const run = JSON.parse(readFileSync(file, 'utf8'));
  const row = (runs) => {
    const ms = median(runs.map((r) => r.renderMs));
    const clip = runs[0].durationSec;
    return {
      ms,
      clip,
      speed: (clip * 1000) / ms,
      mb: median(runs.map((r) => r.bytes)) / 1e6,
      stall: median(runs.map((r) => r.longestStallMs)),
      used: runs[0].path,
    };
  };
  const fast = row(run.fast);
  const realtime = row(run.realtime);
  console.log(`### ${label} (${run.browser}, ${run.fast.length} runs each)`);
  console.log();
  console.log(
    '| path | renderer used | render time (median) | speed vs real time | file | longest gap between progress reports |',
  );
  console.log('|---|---|---|---|---|---|');
  for (const [name, r] of [
    ['fast (WebCodecs + mediabunny)', fast],
    ['real-time (MediaRecorder), baseline', realtime],
  ]) {
    console.log(
      `| ${name} | ${r.used} | ${(r.ms / 1000).toFixed(2)} s for ${r.clip.toFixed(1)} s | ${r.speed.toFixed(1)}× | ${r.mb.toFixed(2)} MB | ${r.stall.toFixed(0)} ms |`,
    );
  }
  console.log();
  const ratio = fast.ms / realtime.ms;
  console.log(
    `Fast path / real-time path: ratio ${ratio.toFixed(2)} (${(1 / ratio).toFixed(1)}× faster); goal ≥ ${GOAL}× real time: ${fast.speed >= GOAL ? 'met' : 'not met'}.`,
  );
  console.log();
}
