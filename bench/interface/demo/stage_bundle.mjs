// Bundles stage_bench.ts as one classic script that sets window.stageBench, for pages that do not
// serve the benchmark page (the desktop host serves only the studio from its asset table).
import { resolve } from 'node:path';
import { build } from 'vite';

export async function stageBenchScript() {
  const here = import.meta.dirname;
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      target: ['chrome102'],
      lib: { entry: resolve(here, 'stage_bench.ts'), formats: ['iife'], name: 'stageBenchModule' },
    },
  });
  const [{ output: chunks }] = Array.isArray(output) ? output : [output];
  const code = chunks.find((chunk) => chunk.type === 'chunk').code;
  return `${code}\nwindow.stageBench = stageBenchModule.stageBench;`;
}
