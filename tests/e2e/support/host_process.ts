// Starts the real desktop host under Xvfb with the DevTools endpoint on loopback, and connects
// Playwright to it. Each host gets its own X display and its own data folder, so runs never share state.
import { chromium, type Browser, type Page } from '@playwright/test';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const HOST_BINARY = resolve(process.env.NUVORA_HOST_BINARY ?? 'build/cmake/host/nuvora');

export interface HostOptions {
  /** Data folder (XDG_DATA_HOME); reuse one to see what a previous run kept. */
  dataHome?: string;
  chromiumFlags?: string[];
  env?: Record<string, string>;
  /** Runs openbox on the display, so size limits are enforced as on a desktop. */
  windowManager?: boolean;
}

export interface LaunchedHost {
  process: ChildProcess;
  display: string;
  dataHome: string;
  output: () => string;
  /** Asks the host to quit (SIGTERM, handled like Quit) and resolves with its exit status. */
  quit: () => Promise<number | null>;
}

export interface RunningHost extends LaunchedHost {
  browser: Browser;
  page: Page;
}

export function freshDataHome(): string {
  return mkdtempSync(join(tmpdir(), 'nuvora-host-'));
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolvePort(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

async function waitFor<T>(probe: () => Promise<T | undefined>, what: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

let nextDisplay = 90 + Math.floor(Math.random() * 400);

/** Starts Xvfb on a display of its own; resolves once the display answers. */
async function startXvfb(): Promise<{ display: string; xvfb: ChildProcess }> {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const number = nextDisplay++;
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const xvfb = spawn('Xvfb', [`:${number}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    const ready = await waitFor(
      async () => (existsSync(`/tmp/.X11-unix/X${number}`) ? true : xvfb.exitCode !== null ? false : undefined),
      'Xvfb',
      5000,
    ).catch(() => false);
    if (ready) return { display: `:${number}`, xvfb };
    xvfb.kill();
  }
  throw new Error('no free X display');
}

/** Starts the host without attaching to it. */
export async function launchHost(options: HostOptions = {}): Promise<LaunchedHost & { endpoint: string }> {
  if (!existsSync(HOST_BINARY)) throw new Error(`host binary missing: ${HOST_BINARY} (run make build)`);
  const { display, xvfb } = await startXvfb();
  const manager = options.windowManager
    ? spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' })
    : null;
  const port = await freePort();
  const dataHome = options.dataHome ?? freshDataHome();
  let output = '';
  const child = spawn(HOST_BINARY, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: join(dataHome, 'cache'),
      XDG_CONFIG_HOME: join(dataHome, 'config'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: (options.chromiumFlags ?? []).join(' '),
      NUVORA_LOG_CONSOLE: '1',
      ...options.env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout?.on('data', (chunk) => (output += chunk));
  child.stderr?.on('data', (chunk) => (output += chunk));
  const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));
  void exited.then(() => {
    manager?.kill();
    xvfb.kill();
  });

  const endpoint = `http://127.0.0.1:${port}`;
  return {
    process: child,
    display,
    dataHome,
    endpoint,
    output: () => output,
    quit: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      const code = await exited;
      clearTimeout(timer);
      return code;
    },
  };
}

/** Starts the host and attaches Playwright to its page over the DevTools protocol. */
export async function startHost(options: HostOptions = {}): Promise<RunningHost> {
  const host = await launchHost(options);
  try {
    await waitFor(
      async () => ((await fetch(`${host.endpoint}/json/version`)).ok ? true : undefined),
      'DevTools endpoint',
    );
    const browser = await chromium.connectOverCDP(host.endpoint, { noDefaults: true } as never);
    const page = await waitFor(async () => browser.contexts()[0]?.pages()[0], 'the studio page');
    return {
      ...host,
      browser,
      page,
      quit: async () => {
        await browser.close().catch(() => undefined);
        return host.quit();
      },
    };
  } catch (error) {
    await host.quit();
    throw new Error(`${String(error)}\n--- host output ---\n${host.output()}`);
  }
}

/** Runs an X11 tool against the host's display and returns what it printed. */
export function onDisplay(host: LaunchedHost, command: string, args: string[]): string {
  return execFileSync(command, args, { env: { ...process.env, DISPLAY: host.display }, encoding: 'utf8' });
}

/** The id of the studio window: the visible top-level window titled "Nuvora". */
export function studioWindowId(host: LaunchedHost): string {
  const ids = onDisplay(host, 'xdotool', ['search', '--onlyvisible', '--name', '^Nuvora$']).trim().split('\n');
  if (!ids[0]) throw new Error('no studio window on the display');
  return ids[0];
}

/** The window's inner size as the X server has it. */
export function windowGeometry(host: LaunchedHost, id: string): { width: number; height: number } {
  const info = onDisplay(host, 'xwininfo', ['-id', id]);
  const read = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1] ?? NaN);
  return { width: read('Width'), height: read('Height') };
}
