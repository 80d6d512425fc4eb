// Writes bench/cloud/RESULTS.md's body from the Flux step runs and the studio build's chunks.
// Usage: node report.mjs UI_FOLDER RUN.json...
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [folder, ...runs] = process.argv.slice(2);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)];
const ms = (value) => `${value.toFixed(1)} ms`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const PERIOD_MS = 250;
const STEP_BUDGET = 0.1 * PERIOD_MS;
const MAIN_BUDGET_KB = 100;

console.log('## Flux send step (main thread, per frame)\n');
console.log(
  'Headless Chromium (Debian, `--disable-gpu`), fake camera 1280×720 at 30 fps, 120 frames each. The step: the largest ' +
    "centred square drawn at 512×512 and encoded as JPEG quality 0.78 (`FluxLoop.sendStep`, the engine's own code). " +
    'Baseline, on the same frames: the whole camera frame encoded as JPEG. Budget: 10 % of the 250 ms sending period = 25 ms.\n',
);
for (const run of runs) {
  const { label, cores, step, baseline, bytes, wholeBytes } = JSON.parse(readFileSync(run, 'utf8'));
  const share = (median(step) / PERIOD_MS) * 100;
  console.log(
    `- ${label} (${cores} cores reported): median ${ms(median(step))} (p95 ${ms(p95(step))}) against the baseline's ` +
      `${ms(median(baseline))} — ratio ${(median(step) / median(baseline)).toFixed(2)}; ${share.toFixed(1)} % of the ` +
      `sending period; budget 25 ms: ${median(step) <= STEP_BUDGET ? 'within' : 'over'}. Frame sent: ${kb(median(bytes))} ` +
      `(whole frame ${kb(median(wholeBytes))}).`,
  );
}

const html = readFileSync(join(folder, 'index.html'), 'utf8');
const main = /<script[^>]+src="\/assets\/([^"]+\.js)"/.exec(html)?.[1];
const assets = readdirSync(join(folder, 'assets')).filter((name) => name.endsWith('.js'));
const size = (name) => {
  const bytes = readFileSync(join(folder, 'assets', name));
  return {
    raw: bytes.length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
};
const role = (name) => {
  if (name === main) return 'main module (start-up)';
  if (name.startsWith('decart_sdk')) return 'on demand: Decart client (with zod), first Decart connect';
  if (name.startsWith('livekit-client')) return 'on demand: LiveKit (one copy), first Decart connect';
  if (name.startsWith('frame-metadata-worker')) return "on demand: Decart's LiveKit frame-metadata worker";
  if (name.startsWith('fal_vendor')) return 'on demand: fal client, first fal connect';
  if (name.startsWith('camera_worker')) return 'demo renderer worker';
  if (name.startsWith('demo_preview_engine'))
    return 'on demand: the demo renderer, fetched once idle after start or by Go Live';
  if (name.startsWith('phrase_voice_capture') || name.startsWith('server_recognizer'))
    return 'on demand: voice capture and the server recogniser, first voice start';
  if (/_worker[.-]/.test(name)) return 'worker, started on demand';
  if (/_engine[.-]/.test(name)) return 'on demand: the engine, with its first connect';
  if (readFileSync(join(folder, 'assets', name), 'utf8').includes('Matroska'))
    return 'on demand: recording writer (mediabunny), first saved recording';
  return 'on demand: shared by the chunks above';
};
const VENDOR = ['decart_sdk', 'livekit-client', 'frame-metadata-worker', 'fal_vendor'];
console.log('\n## Interface chunks (Brotli, quality 11)\n');
console.log(`Budget for the main module: ${MAIN_BUDGET_KB} KB (goal 100 KB).\n`);
console.log('| chunk | loaded | minified | Brotli |');
console.log('|---|---|---|---|');
const rows = assets.map((name) => ({ name, role: role(name), ...size(name) })).sort((a, b) => b.brotli - a.brotli);
for (const row of rows)
  console.log(
    `| \`${row.name.replace(/-[A-Za-z0-9_-]{8}\.js$/, '.js')}\` | ${row.role} | ${kb(row.raw)} | ${kb(row.brotli)} |`,
  );
const mainRow = rows.find((row) => row.name === main);
const vendor = rows.filter((row) => VENDOR.some((prefix) => row.name.startsWith(prefix)));
console.log(
  `\nMain module: ${kb(mainRow.brotli)} Brotli (${mainRow.brotli} bytes; 1 KB = 1024 bytes here) — budget ${MAIN_BUDGET_KB} KB: ${mainRow.brotli / 1024 <= MAIN_BUDGET_KB ? 'within' : 'over'}. ` +
    `Vendor code loaded on demand: ${kb(vendor.reduce((sum, row) => sum + row.brotli, 0))} Brotli in ${vendor.length} chunks.`,
);
