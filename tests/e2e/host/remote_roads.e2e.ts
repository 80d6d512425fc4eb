import { expect, test } from '@playwright/test';
import { startHost } from '../support/host_process';
import { privateNames } from '../support/private_names';
import { startConfiguredServer } from '../support/vendor_stand_in';
import { startGpuWorker } from '../workers/gpu_worker';

// The window meets addresses that are not loopback as a user's accounts would have them: a GPU worker
// rented at an https name. The name and its certificate exist only for this test: the studio server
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
