// Runs kernel_bench.ts (bundled as one classic script) in Node, in Debian's headless Chromium and in
// the desktop host's Chromium 102, and writes the comparison as Markdown. Run inside
// scripts/in-private-network.sh after a native build. Usage: node run_kernels.mjs KERNELS.wasm OUT.md
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { runInNewContext } from 'node:vm';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { chromiumArgs } from '../../../tests/e2e/support/chromium_args.mjs';
import { withHost } from '../../host/host_session.mjs';

const [wasmPath, out] = process.argv.slice(2);
const cModule = [...readFileSync(wasmPath)];

async function bundle() {
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      target: ['chrome102'],
      minify: false,
      lib: { entry: resolve(import.meta.dirname, 'kernel_bench.ts'), formats: ['iife'], name: 'kernelBench' },
    },
  });
  const [{ output: chunks }] = Array.isArray(output) ? output : [output];
  return `${chunks.find((chunk) => chunk.type === 'chunk').code}\nglobalThis.kernelBench = kernelBench;`;
}

const script = await bundle();
const inPage = async (bytes) => globalThis.kernelBench.measureKernels(await WebAssembly.compile(new Uint8Array(bytes)));
const runs = [];

const sandbox = { performance, WebAssembly, console, TextEncoder, TextDecoder };
sandbox.globalThis = sandbox;
runInNewContext(script, sandbox);
runs.push({
  engine: `Node ${process.version} (V8 ${process.versions.v8})`,
  times: await sandbox.kernelBench.measureKernels(new WebAssembly.Module(new Uint8Array(cModule))),
});

const browser = await chromium.launch({
  executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
  args: chromiumArgs,
});
try {
  const page = await browser.newPage();
  await page.evaluate(script);
  runs.push({ engine: `headless Chromium ${browser.version()}`, times: await page.evaluate(inPage, cModule) });
} finally {
  await browser.close();
}

runs.push(
  await withHost(async ({ page }) => {
    await page.evaluate(script);
    const version = await page.evaluate(() => navigator.userAgent.match(/Chrome\/([\d.]+)/)?.[1] ?? '?');
    return { engine: `desktop host (Qt WebEngine, Chromium ${version})`, times: await page.evaluate(inPage, cModule) };
  }),
);

const ms = (value) => `${value.toFixed(2)} ms`;
const lines = [
  '## Kernels: emitted WebAssembly against C',
  '',
  `Written by \`bench/interface/kernel_run.sh\` on ${new Date().toISOString().slice(0, 10)}. One 1280×720 frame, median of ` +
    '15 rounds of 120 frames, the two candidates alternating. Emitted: the module the studio builds for this ' +
    'matrix, width and stops (their values in the code). C: `bench/interface/kernels/kernels.c`, clang 14 ' +
    '`--target=wasm32 -O3 -msimd128`, the matrix, width and stops as parameters (the gradient inlined once per ' +
    'segment count, so its segment loops unroll). Both give the very same bytes, checked before timing.',
  '',
  '| engine | YUV 4:2:0 → RGBA, emitted | C | C / emitted | stage gradient, emitted | C | C / emitted |',
  '|---|---|---|---|---|---|---|',
  ...runs.map(
    ({ engine, times: { yuv, gradient } }) =>
      `| ${engine} | ${ms(yuv.emitted)} | ${ms(yuv.c)} | ${(yuv.c / yuv.emitted).toFixed(2)} | ` +
      `${ms(gradient.emitted)} | ${ms(gradient.c)} | ${(gradient.c / gradient.emitted).toFixed(2)} |`,
  ),
  '',
];
writeFileSync(out, lines.join('\n'));
console.log(lines.join('\n'));
