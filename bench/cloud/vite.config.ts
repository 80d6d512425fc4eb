import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const repo = resolve(here, '../..');

// The Flux send step's benchmark page: its own root and output folder, served on loopback by the
// browser-test static server and driven by flux_step_bench.mjs.
export default defineConfig({
  root: here,
  base: '/',
  build: {
    outDir: resolve(repo, process.env.NUVORA_BENCH_OUT ?? 'build/bench-cloud'),
    emptyOutDir: true,
    target: ['chrome102', 'safari15'],
    reportCompressedSize: false,
  },
  server: { fs: { allow: [repo] } },
});
