import { defineConfig } from '@playwright/test';
import { existsSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, resolve } from 'node:path';
import { chromiumArgs } from './tests/e2e/support/chromium_args.mjs';

// Browser tests run Debian's Chromium (never a downloaded browser) inside a private network
// namespace (scripts/in-private-network.sh). The built interface is served on a fixed loopback port
// because local storage is kept per origin, port included.
export const STUDIO_ORIGIN = 'http://127.0.0.1:4173';
const chromium = process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium';
const STUDIO_SERVER = 'build/cmake/server/nuvora-server';
export const ENGINE_PAGE_ORIGIN = 'http://127.0.0.1:4175';
const ENGINE_PAGE_OUT = process.env.NUVORA_ENGINE_PAGE_OUT ?? 'build/e2e-engines';
/** The Nuvora Camera of the tests' server: a Y4M file standing in for the v4l2 loopback device. */
export const CAMERA_FILE = resolve('build/e2e-camera/nuvora-camera.y4m');

export { chromiumArgs };

export default defineConfig({
  testDir: 'tests/e2e',
  testMatch: '**/*.e2e.ts',
  outputDir: 'build/e2e-artifacts',
  fullyParallel: false,
  // Each test runs a whole studio (camera, renderer, server): two side by side want four cores or
  // more, else their timings starve. The count follows this process's CPU affinity.
  workers: availableParallelism() >= 4 ? 2 : 1,
  retries: 0,
  timeout: 60_000,
  reporter: [['list'], ['junit', { outputFile: 'build/test-results/e2e.xml' }]],
  use: {
    baseURL: STUDIO_ORIGIN,
    launchOptions: { executablePath: existsSync(chromium) ? chromium : undefined, args: chromiumArgs },
    trace: 'off',
    screenshot: 'only-on-failure',
  },
  projects: [
    { name: 'browser', testMatch: 'browser/**/*.e2e.ts' },
    { name: 'host', testMatch: 'host/**/*.e2e.ts', workers: 1 },
  ],
  webServer: [
    // A page that drives the worker and Simli engines directly (tests/e2e/engine_page).
    {
      command: `npx vite build -c tests/e2e/engine_page/vite.config.ts --logLevel warn && node tests/e2e/support/static_server.mjs ${ENGINE_PAGE_OUT} 4175`,
      url: `${ENGINE_PAGE_ORIGIN}/index.html`,
      reuseExistingServer: false,
      timeout: 120_000,
    },
    {
      command: `node tests/e2e/support/static_server.mjs ${process.env.NUVORA_UI_OUT ?? 'build/ui'} 4173`,
      url: `${STUDIO_ORIGIN}/index.html`,
      reuseExistingServer: false,
    },
    // The local studio server from the top-level build (absent until the first native build).
    ...(existsSync(STUDIO_SERVER)
      ? [
          {
            command: `mkdir -p ${dirname(CAMERA_FILE)} && ${STUDIO_SERVER} --host 127.0.0.1 --port 8787 --allow-origin ${STUDIO_ORIGIN} --camera-file ${CAMERA_FILE}`,
            url: 'http://127.0.0.1:8787/health',
            reuseExistingServer: false,
            // No vendor account of whoever runs the tests: the default config folder is an empty one.
            env: { XDG_CONFIG_HOME: resolve('build/e2e-no-config') },
          },
        ]
      : []),
  ],
});
