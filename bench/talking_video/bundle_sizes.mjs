// Brotli (quality 11, as the host's asset table stores them) sizes of the interface's scripts: the
// main module the entry document loads, against its budget, and the chunks loaded on demand.
// Usage: node bundle_sizes.mjs [BUILD_DIR] — prints Markdown.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const dir = process.argv[2] ?? process.env.NUVORA_UI_OUT ?? 'build/ui';
const BUDGET_KB = 130;
const main = /<script type="module"[^>]*src="\/assets\/([^"]+)"/.exec(
  readFileSync(join(dir, 'index.html'), 'utf8'),
)?.[1];
const kb = (bytes) => (bytes / 1000).toFixed(1);
const rows = readdirSync(join(dir, 'assets'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => {
    const bytes = readFileSync(join(dir, 'assets', name));
    const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    return { name, raw: bytes.length, brotli, main: name === main };
  })
  .sort((a, b) => Number(b.main) - Number(a.main) || b.brotli - a.brotli);
console.log('| script | loaded | size | Brotli |');
console.log('|---|---|---|---|');
for (const row of rows) {
  console.log(
    `| \`${row.name.replace(/-[\w-]{8}\.js$/, '.js')}\` | ${row.main ? 'at start' : 'on demand'} | ${kb(row.raw)} KB | ${kb(row.brotli)} KB |`,
  );
}
const first = rows.find((row) => row.main);
console.log();
console.log(
  `Main module: ${kb(first.brotli)} KB Brotli, ${first.brotli} bytes (budget ${BUDGET_KB} KB: ${first.brotli <= BUDGET_KB * 1000 ? 'within' : 'over'}).`,
);
