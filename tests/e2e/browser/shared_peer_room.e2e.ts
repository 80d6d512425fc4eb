import { expect, test, type Browser, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { STUDIO_ORIGIN } from '../../../playwright.config';

// The private peer room between two studios whose service addresses (vpsUrl) are two different
// local studio server processes, sharing their rooms through one redis-server this test starts.

const SERVER = 'build/cmake/server/nuvora-server';

const started: ChildProcess[] = [];

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

// Starts a program and resolves with the first match of `ready` in what it prints.
async function start(command: string, args: string[], ready: RegExp): Promise<RegExpMatchArray> {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  started.push(child);
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${command} did not start: ${seen}`)), 10_000);
    const look = (chunk: Buffer) => {
      seen += chunk.toString();
      const match = seen.match(ready);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    };
    child.stdout?.on('data', look);
    child.stderr?.on('data', look);
    child.once('exit', (code) => reject(new Error(`${command} exited with ${code}: ${seen}`)));
  });
}

async function startStudioServer(redisUrl: string): Promise<string> {
  const args = ['--port', '0', '--threads', '2', '--quiet', '--allow-origin', STUDIO_ORIGIN, '--redis', redisUrl];
  const match = await start(
    SERVER,
    args,
    /^(?=[\s\S]*sharing rooms through Redis)[\s\S]*listening on (http:\/\/127\.0\.0\.1:\d+)/,
  );
  return match[1];
}

let servers: string[] = [];

test.beforeAll(async () => {
  test.skip(!existsSync(SERVER), 'the local studio server is not built');
  const redisPort = await freePort();
  await start(
    'redis-server',
    ['--port', String(redisPort), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--dir', '/tmp'],
    /Ready to accept connections/,
  );
  const redisUrl = `redis://127.0.0.1:${redisPort}`;
  servers = await Promise.all([startStudioServer(redisUrl), startStudioServer(redisUrl)]);
});

test.afterAll(() => {
  for (const child of started) child.kill('SIGTERM');
});

async function openStudio(browser: Browser, vpsUrl: string): Promise<Page> {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    window.nuvoraIceServers = [];
  });
  const page = await context.newPage();
  await page.goto('/');
  await page.evaluate((url) => {
    const studio = window.nuvoraStudio!;
    studio.saveSettings({ ...studio.state.settings, vpsUrl: url });
  }, vpsUrl);
  await page.getByRole('tab', { name: 'Call' }).click();
  return page;
}

const statusStrip = (page: Page) => page.getByRole('region', { name: 'Private Peer Room' }).getByRole('status');
const remoteVideo = (page: Page) =>
  page.getByRole('region', { name: 'Remote Peer Feed' }).getByLabel('Remote peer video');

async function join(page: Page, code: string): Promise<void> {
  await page.getByRole('textbox', { name: "Or enter a partner's room code" }).fill(code);
  await page.getByRole('button', { name: 'Connect Private Room' }).click();
}

async function playing(page: Page): Promise<void> {
  await expect(remoteVideo(page)).toBeVisible();
  await expect
    .poll(() => remoteVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth), { timeout: 15_000 })
    .toBeGreaterThan(0);
  expect(await remoteVideo(page).evaluate((video: HTMLVideoElement) => video.paused)).toBe(false);
}

test('studios on two server processes meet in one room and play each other', async ({ browser }) => {
  const a = await openStudio(browser, servers[0]);
  const b = await openStudio(browser, servers[1]);
  expect(servers[0]).not.toBe(servers[1]);

  // Both are live in Demo Preview, so each has a stream to send.
  for (const page of [a, b]) {
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
  }
  await join(a, 'XP7Q2M');
  await expect(statusStrip(a)).toHaveText('Status: waiting — Room XP7Q2M ready');
  await join(b, 'XP7Q2M');
  await expect(statusStrip(b)).toContainText('Status: connected');
  await expect(statusStrip(a)).toContainText('Status: connected');
  // One member on each process: the room spans them.
  for (const server of servers) {
    // The counts are shown to a holder of that process's token only.
    const session = (await (await fetch(`${server}/api/session`)).json()) as { accessToken: string };
    const headers = { Authorization: `Bearer ${session.accessToken}` };
    const health = (await (await fetch(`${server}/health`, { headers })).json()) as {
      rooms: number;
      connections: number;
    };
    expect(health).toMatchObject({ rooms: 1 });
  }
  await playing(b);
  await playing(a);

  await b.getByRole('button', { name: 'Leave Room' }).click();
  await expect(statusStrip(a)).toHaveText('Status: waiting — Peer left room');
});
