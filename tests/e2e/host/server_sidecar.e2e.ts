import { expect, test, type Page } from '@playwright/test';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join, resolve } from 'node:path';
import { freshDataHome, startHost, type RunningHost } from '../support/host_process';

// The window and its studio server as one product: each test gives the window a port of its own
// (NUVORA_SERVER_PORT) with nothing on it, or a server the test runs there itself.

test.describe.configure({ mode: 'serial', timeout: 120_000 });

const SERVER_BINARY = resolve('build/cmake/server/nuvora-server');

async function freePort(): Promise<number> {
  return new Promise((done, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => done(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

/** The pid listening on the port (ss names the process that holds the socket). */
function listenerPid(port: number): number | null {
  const out = execFileSync('ss', ['-Hltnp', `sport = :${port}`], { encoding: 'utf8' });
  const pid = /pid=(\d+)/.exec(out)?.[1];
  return pid ? Number(pid) : null;
}

async function answers(port: number): Promise<boolean> {
  return fetch(`http://127.0.0.1:${port}/health`).then(
    (r) => r.ok,
    () => false,
  );
}

/** Points the studio at 127.0.0.1:port and reloads it. */
async function useAddress(page: Page, port: number): Promise<void> {
  await page.waitForFunction(() => !!window.nuvoraStudio);
  await page.evaluate(
    (url) => localStorage.setItem('nuvora.settings.v1', JSON.stringify({ vpsUrl: url })),
    `http://127.0.0.1:${port}`,
  );
  await page.reload();
  await page.waitForFunction(() => !!window.nuvoraStudio);
}

const serverPhase = (page: Page) => page.evaluate(() => window.nuvoraStudio!.state.server?.phase ?? null);
const token = (page: Page) => page.evaluate(() => window.nuvoraStudio!.state.accessToken);
const bannerText = (page: Page) => page.evaluate(() => document.querySelector('.server-banner')?.textContent ?? '');

/** An authorised call with the studio's current token, as the studio makes them; true when it was accepted. */
async function tokenAccepted(page: Page, port: number, tokenToSend?: string): Promise<boolean> {
  return page.evaluate(
    async ([url, sent]) => {
      const reply = await fetch(`${url}/health`, {
        headers: { Authorization: `Bearer ${sent ?? window.nuvoraStudio!.state.accessToken}` },
      });
      const body = (await reply.json()) as { connections?: unknown };
      return typeof body.connections === 'number';
    },
    [`http://127.0.0.1:${port}`, tokenToSend] as const,
  );
}

async function startOwnServer(port: number, configHome: string): Promise<ChildProcess> {
  const child = spawn(SERVER_BINARY, ['--host', '127.0.0.1', '--port', String(port)], {
    env: { ...process.env, XDG_CONFIG_HOME: configHome },
    stdio: 'ignore',
  });
  await expect.poll(() => answers(port), { timeout: 15_000 }).toBe(true);
  return child;
}

async function stopped(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  await new Promise((done) => {
    child.once('exit', done);
    child.kill('SIGTERM');
  });
}

test('a window started with no server starts its own, brings it back when it dies, and ends it at quit', async () => {
  const port = await freePort();
  const dataHome = freshDataHome();
  const host = await startHost({
    dataHome,
    env: { NUVORA_SERVER_PORT: String(port), XDG_STATE_HOME: join(dataHome, 'state') },
  });
  try {
    const page = host.page;
    await useAddress(page, port);
    await expect.poll(() => serverPhase(page), { timeout: 30_000 }).toBe('running');
    await expect.poll(() => token(page)).not.toBe('');
    expect(await tokenAccepted(page, port)).toBe(true);
    // The server's output goes to the state folder, for the user only.
    const log = join(dataHome, 'state', 'nuvora', 'server.log');
    expect(statSync(log).mode & 0o777).toBe(0o600);

    // The server dies under the open window: the window starts it again and the studio takes its
    // new token, without a restart of the window.
    const first = await token(page);
    const pid = listenerPid(port);
    expect(pid).not.toBeNull();
    process.kill(pid!, 'SIGKILL');
    await expect.poll(() => token(page), { timeout: 30_000 }).not.toBe(first);
    await expect.poll(() => serverPhase(page)).toBe('running');
    expect(listenerPid(port)).not.toBe(pid);
    expect(await tokenAccepted(page, port)).toBe(true);
    expect(await bannerText(page)).toBe('');
    // A call still carrying the old token is healed: renewed once and sent again.
    const healed = await page.evaluate(
      async ([url, stale]) => (await fetch(`${url}/health`, { headers: { Authorization: `Bearer ${stale}` } })).status,
      [`http://127.0.0.1:${port}`, first] as const,
    );
    expect(healed).toBe(200);
  } finally {
    await host.quit();
  }
  // Only the server the window started, and it ended with the window.
  await expect.poll(() => answers(port)).toBe(false);
});

test('a server restarted by hand under an open window is used again with a new session, and outlives the window', async () => {
  const port = await freePort();
  const configHome = join(freshDataHome(), 'config');
  let server = await startOwnServer(port, configHome);
  let host: RunningHost | null = null;
  try {
    host = await startHost({ env: { NUVORA_SERVER_PORT: String(port) } });
    const page = host.page;
    await useAddress(page, port);
    await expect.poll(() => serverPhase(page)).toBe('external');
    await expect.poll(() => token(page)).not.toBe('');
    const first = await token(page);

    await stopped(server);
    await expect.poll(() => serverPhase(page), { timeout: 15_000 }).toBe('lost');
    expect(await bannerText(page)).toContain(`127.0.0.1:${port} stopped answering`);
    await page.screenshot({ path: test.info().outputPath('server-lost.png') });

    server = await startOwnServer(port, configHome);
    await expect.poll(() => token(page), { timeout: 15_000 }).not.toBe(first);
    expect(await serverPhase(page)).toBe('external');
    expect(await tokenAccepted(page, port)).toBe(true);
    expect(await bannerText(page)).toBe('');
  } finally {
    await host?.quit();
  }
  // The window never ends a server it did not start.
  expect(await answers(port)).toBe(true);
  await stopped(server);
});

test('a server that refuses its config file says why in the window until Retry finds it fixed', async () => {
  const port = await freePort();
  const dataHome = freshDataHome();
  const configDir = join(dataHome, 'config', 'nuvora');
  mkdirSync(configDir, { recursive: true });
  const config = join(configDir, 'server.conf');
  writeFileSync(config, '[openai]\n');
  chmodSync(config, 0o644);
  const host = await startHost({
    dataHome,
    env: { NUVORA_SERVER_PORT: String(port), XDG_STATE_HOME: join(dataHome, 'state') },
  });
  try {
    const page = host.page;
    await useAddress(page, port);
    await expect.poll(() => serverPhase(page), { timeout: 30_000 }).toBe('failed');
    const banner = await bannerText(page);
    expect(banner).toContain('The studio server could not start');
    expect(banner).toContain('can be read or changed by other users (mode 0644)');
    expect(banner).toContain(`chmod 600 ${config}`);
    expect(banner).toContain(join(dataHome, 'state', 'nuvora', 'server.log'));
    await page.screenshot({ path: test.info().outputPath('server-refused.png') });
    // A standing alert, not a toast that fades.
    expect(await page.evaluate(() => document.querySelector('.server-banner')?.getAttribute('role'))).toBe('alert');
    expect(await page.evaluate(() => document.querySelector('.toast-stack')?.textContent ?? '')).not.toContain(
      'could not start',
    );
    expect(await serverPhase(page)).toBe('failed');

    chmodSync(config, 0o600);
    await page.evaluate(() => document.querySelector<HTMLButtonElement>('.server-banner-retry')!.click());
    await expect.poll(() => serverPhase(page), { timeout: 30_000 }).toBe('running');
    await expect.poll(() => token(page)).not.toBe('');
    expect(await tokenAccepted(page, port)).toBe(true);
    expect(await bannerText(page)).toBe('');
  } finally {
    await host.quit();
  }
});
