import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const repo = resolve(here, '../..');

// The GPU fast path's benchmark page: its own root and output folder, served on loopback and
// driven by run_bench.ts.
export default defineConfig({
  root: here,
  base: '/',
  build: {
    outDir: resolve(repo, process.env.NUVORA_BENCH_OUT ?? 'build/bench-gpu-fast-path'),
    emptyOutDir: true,
    target: ['chrome102', 'safari15'],
    reportCompressedSize: false,
  },
  server: { fs: { allow: [repo] } },
});
