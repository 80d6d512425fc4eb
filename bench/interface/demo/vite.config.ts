import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const repo = resolve(here, '../../..');

// The demo renderer's benchmark page: its own root and output folder, served on loopback by the
// browser-test static server and driven by run_bench.mjs.
export default defineConfig({
  root: here,
  base: '/',
  // The studio's pictures (/personas/*.jpg) for the synthetic stage's portraits.
  publicDir: resolve(repo, 'ui/assets/public'),
  build: {
    outDir: resolve(repo, process.env.NUVORA_BENCH_OUT ?? 'build/bench-interface'),
    emptyOutDir: true,
    target: ['chrome102', 'safari15'],
    reportCompressedSize: false,
  },
  server: { fs: { allow: [repo] } },
});
