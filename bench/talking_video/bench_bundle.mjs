// Bundles preview_bench.ts as one classic script that sets window.previewBench, so the same code
// runs in a Chromium page and in the desktop host's studio page (which serves only its own assets).
import { resolve } from 'node:path';
import { build } from 'vite';

export async function previewBenchScript() {
  const here = import.meta.dirname;
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      target: ['chrome102'],
      lib: { entry: resolve(here, 'preview_bench.ts'), formats: ['iife'], name: 'previewBenchModule' },
    },
  });
  const [{ output: chunks }] = Array.isArray(output) ? output : [output];
  const code = chunks.find((chunk) => chunk.type === 'chunk').code;
  return `${code}\nwindow.previewBench = previewBenchModule.previewBench;`;
}
