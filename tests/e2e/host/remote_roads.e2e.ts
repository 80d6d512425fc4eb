import { expect, test, type Page } from '@playwright/test';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshDataHome, onDisplay, startHost } from '../support/host_process';
import { privateNames } from '../support/private_names';
import { startConfiguredServer } from '../support/vendor_stand_in';
import { startGpuWorker } from '../workers/gpu_worker';

// The window meets addresses that are not loopback as a user's accounts would have them: a GPU worker
// rented at an https name, and studio servers elsewhere, which the window reaches only once the user
// allowed them outside the page. The name and its certificate exist only for this test: the studio server
// runs in a private mount namespace whose hosts file maps the name to 127.0.0.1 and whose only trusted
// authority signed the worker's throw-away certificate.

const HOST_ORIGIN = 'nuvora://localhost';
const WORKER_NAME = 'gpu-pod.nuvora-e2e.test';

test('a GPU worker at an https name streams to the stage through the studio server', async ({}, testInfo) => {
  const names = privateNames([WORKER_NAME]);
  const worker = await startGpuWorker({
    gpu: 'Rented RTX',
    wsFastPath: true,
    tls: { key: names.key, cert: names.cert, name: WORKER_NAME },
  });
  const server = await startConfiguredServer(
    ['[personalive]', `url = ${worker.url}`, ''].join('\n'),
    HOST_ORIGIN,
    names.wrap,
  );
  const host = await startHost({ chromiumFlags: ['--use-fake-device-for-media-stream=fps=30'] });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    await page.evaluate((vpsUrl) => {
      const studio = window.nuvoraStudio!;
      studio.saveSettings({ ...studio.state.settings, vpsUrl });
    }, server.url);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('decart');
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    const shown = () => page.evaluate(() => window.nuvoraStudio!.state.toasts.map((t) => `${t.tone}: ${t.text}`));
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state), {
        message: 'the studio goes live on the worker',
      })
      .toBe('live')
      .catch(async (error: Error) => {
        throw new Error(`${error.message}\ntoasts: ${(await shown()).join(' | ')}\nserver: ${server.output()}`);
      });
    const toasts = await page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => toast.text));
    expect(toasts).toContain('1080p GPU WebRTC connected on Rented RTX (Primary Face Lock active)');
    // Frames go up to the worker and its answers come back onto the stage.
    const frames = () => worker.socketLog.filter((entry) => typeof entry !== 'string');
    await expect.poll(() => frames().length, { timeout: 15_000 }).toBeGreaterThan(10);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.resolution)).toBe('320x180');
    expect(worker.requests.map((request) => `${request.method} ${request.path}`)).toContain('GET /health');
    await page.screenshot({ path: testInfo.outputPath('gpu-worker-at-an-https-name.png') });
  } finally {
    await host.quit();
    await server.stop();
    await worker.close();
  }
});

/** The entry document's policy; empty while the studio loads again. */
const policyOf = (page: Page) =>
  page
    .evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '')
    .catch(() => '');
const accessToken = (page: Page) => page.evaluate(() => window.nuvoraStudio!.state.accessToken);

test('a studio server at another loopback address is reached once the host’s settings file names it', async () => {
  const server = await startConfiguredServer('', HOST_ORIGIN, undefined, '127.0.0.2');
  const dataHome = freshDataHome();
  const point = async (page: Page) => {
    await page.waitForFunction(() => !!window.nuvoraStudio);
    await page.evaluate(
      (url) => localStorage.setItem('nuvora.settings.v1', JSON.stringify({ vpsUrl: url })),
      server.url,
    );
    await page.reload();
    await page.waitForFunction(() => !!window.nuvoraStudio);
  };
  try {
    // Not named: the policy refuses the address, and the studio says so.
    let host = await startHost({ dataHome });
    try {
      await point(host.page);
      await expect
        .poll(() => host.page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => toast.text)))
        .toContainEqual(expect.stringContaining(`The window refused to connect to ${server.url}`));
      expect(await accessToken(host.page)).toBe('');
    } finally {
      await host.quit();
    }
    mkdirSync(join(dataHome, 'config', 'nuvora'), { recursive: true });
    writeFileSync(join(dataHome, 'config', 'nuvora', 'host.conf'), `studio_address = ${server.url}\n`);
    host = await startHost({ dataHome });
    try {
      await point(host.page);
      expect(await policyOf(host.page)).toContain(`${server.url} ${server.url.replace('http', 'ws')}`);
      await expect.poll(() => accessToken(host.page)).not.toBe('');
    } finally {
      await host.quit();
    }
  } finally {
    await server.stop();
  }
});

test('a remote studio address the page asks for is admitted only when the user says yes in the host’s dialog', async () => {
  const REMOTE = 'https://studio.nuvora-e2e.test:8443';
  const host = await startHost({ windowManager: true });
  const settingsFile = join(host.dataHome, 'config', 'nuvora', 'host.conf');
  /** Answers the host's dialog with a key, as the user would: the dialog takes the focus when it shows. */
  const answer = (key: string) => {
    const search = ['20', 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Connect to a studio server'];
    const id = onDisplay(host, 'timeout', search).trim().split('\n')[0];
    onDisplay(host, 'xdotool', ['windowactivate', id]);
    onDisplay(host, 'xdotool', ['key', '--clearmodifiers', key]);
  };
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    const ask = () =>
      page.evaluate((vpsUrl) => {
        const studio = window.nuvoraStudio!;
        studio.saveSettings({ ...studio.state.settings, vpsUrl });
      }, REMOTE);
    await ask();
    onDisplay(host, 'timeout', [
      '20',
      'xdotool',
      'search',
      '--sync',
      '--onlyvisible',
      '--name',
      '^Connect to a studio server',
    ]);
    // The user declines: nothing is admitted, and the studio says why it will not connect.
    answer('Escape');
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => toast.text)))
      .toContain(
        `Preferences saved, but the window will not connect to ${REMOTE}: you did not allow that studio server.`,
      );
    expect(await policyOf(page)).not.toContain('studio.nuvora-e2e.test');
    expect(existsSync(settingsFile)).toBe(false);

    // The user allows it: the host keeps the answer and loads the studio again under the wider policy.
    await ask();
    answer('alt+y');
    await expect
      .poll(() => policyOf(page), { timeout: 15_000 })
      .toContain(`${REMOTE} wss://studio.nuvora-e2e.test:8443`);
    expect(readFileSync(settingsFile, 'utf8')).toContain(`studio_address = ${REMOTE}`);
  } finally {
    await host.quit();
  }
});
