import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const repo = resolve(here, '../../..');

// A page for browser tests that drives the worker and Simli engines directly (the studio's
// controller does not route to them yet). Built into its own folder, served on loopback.
export default defineConfig({
  root: here,
  base: '/',
  resolve: {
    alias: { 'livekit-client': resolve(repo, 'node_modules/livekit-client/dist/livekit-client.esm.mjs') },
  },
  build: {
    outDir: resolve(repo, process.env.NUVORA_ENGINE_PAGE_OUT ?? 'build/e2e-engines'),
    emptyOutDir: true,
    target: ['chrome102', 'safari15'],
    reportCompressedSize: false,
    // The Simli client's chunk carries LiveKit (~530 kB); it loads only when a Simli session starts.
    chunkSizeWarningLimit: 1024,
  },
  server: { fs: { allow: [repo] } },
});
