// Starts the desktop host under its own Xvfb display with the DevTools endpoint on loopback,
// attaches Playwright to the studio page, runs `work`, and always ends the host and the display.
// For the host benchmarks and recording scripts (run them inside scripts/in-private-network.sh).
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const HOST_BINARY = resolve(
  process.env.NUVORA_HOST_BINARY ?? `${process.env.NUVORA_BUILD_DIR ?? 'build/cmake'}/host/nuvora`,
);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function until(probe, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

async function startXvfb() {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const number = 600 + Math.floor(Math.random() * 300);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const xvfb = spawn('Xvfb', [`:${number}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const up = await until(
      async () => (existsSync(`/tmp/.X11-unix/X${number}`) ? true : xvfb.exitCode !== null ? false : undefined),
      'Xvfb',
      5000,
    ).catch(() => false);
    if (up) return { display: `:${number}`, xvfb };
    xvfb.kill();
  }
  throw new Error('no free X display');
}

/**
 * Runs `work({ page, browser, hostPid })` against a freshly started host. `chromiumFlags` go to
 * QTWEBENGINE_CHROMIUM_FLAGS (the fake camera by default).
 */
export async function withHost(work, { chromiumFlags = ['--use-fake-device-for-media-stream=fps=30'] } = {}) {
  if (!existsSync(HOST_BINARY)) throw new Error(`missing ${HOST_BINARY}; run make build`);
  const { display, xvfb } = await startXvfb();
  const data = mkdtempSync(join(tmpdir(), 'nuvora-bench-'));
  const port = await freePort();
  let output = '';
  const host = spawn(HOST_BINARY, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: data,
      XDG_CACHE_HOME: join(data, 'cache'),
      XDG_CONFIG_HOME: join(data, 'config'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: chromiumFlags.join(' '),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  host.stdout.on('data', (chunk) => (output += chunk));
  host.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((r) => host.once('exit', r));
  let browser;
  try {
    browser = await until(
      () => chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true }),
      'the DevTools endpoint',
    );
    const page = await until(async () => browser.contexts()[0]?.pages()[0], 'the studio page');
    await page.waitForFunction(() => !!window.nuvoraStudio, null, { timeout: 20_000 });
    return await work({ page, browser, hostPid: host.pid });
  } catch (error) {
    throw new Error(`${error?.stack ?? error}\n--- host output ---\n${output.slice(-3000)}`);
  } finally {
    await browser?.close().catch(() => {});
    if (host.exitCode === null) host.kill('SIGTERM');
    const timer = setTimeout(() => host.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    xvfb.kill();
    rmSync(data, { recursive: true, force: true });
  }
}
