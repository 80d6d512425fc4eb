import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { thumbnailsPlugin } from './ui/tools/thumbnails_plugin.ts';
import { falSocketSeam } from './studio/engines/fal/fal_socket_seam';

const here = import.meta.dirname;
// NUVORA_UI_OUT lets parallel work build into its own folder; the host embeds build/ui.
const outDir = resolve(here, process.env.NUVORA_UI_OUT ?? 'build/ui');
const publicDir = resolve(here, 'ui/assets/public');

// The entry document lives in ui/assets/; pictures under ui/assets/public/ are copied to the
// root of the build output (/logo.png, /personas/*.jpg), with their shown-size copies under /thumbs/.
// The host embeds build/ui as it is.
export default defineConfig({
  root: resolve(here, 'ui/assets'),
  publicDir,
  base: '/',
  plugins: [react(), thumbnailsPlugin(publicDir), falSocketSeam],
  resolve: {
    // One LiveKit for the Decart and Simli clients: the ESM build, which both resolve to.
    alias: { 'livekit-client': resolve(here, 'node_modules/livekit-client/dist/livekit-client.esm.mjs') },
  },
  build: {
    outDir,
    emptyOutDir: true,
    // The host's web view is Chromium 102; the studio must also run in current Chromium and Safari.
    target: ['chrome102', 'safari15'],
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  server: {
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
    fs: { allow: [here] },
  },
  test: {
    root: here,
    include: ['studio/**/*.test.ts', 'studio/**/*.test.tsx', 'host/**/*.test.ts', 'ui/tools/**/*.test.ts'],
    environment: 'node',
    // Fails any test during which a kernel we emitted did not compile.
    setupFiles: ['studio/engines/demo/wasm/kernel_check.ts'],
  },
});
