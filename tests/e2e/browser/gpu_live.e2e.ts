import { expect, test, type Page } from '@playwright/test';
import { startGpuWorker, type GpuWorker, type GpuWorkerOptions } from '../workers/gpu_worker';

// Cloud HD Live on the user's own GPU worker, through the studio as a user drives it: the backend's
// session names the worker stand-in (loopback); the media side of a WebRTC session is a second page
// of the same browser. And the Simli branch, whose real client meets a refusing signalling socket.

const VPS = 'http://127.0.0.1:8787';
const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'authorization, content-type' };

let worker: GpuWorker | null = null;
test.afterEach(async () => {
  await worker?.close();
  worker = null;
});

async function fulfil(page: Page, path: string, body: object): Promise<void> {
  await page.route(`${VPS}${path}`, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', headers: CORS, body: JSON.stringify(body) }),
  );
}

async function openStudio(page: Page, providers: object, workerBase: string | null): Promise<void> {
  await page.addInitScript(() => {
    window.nuvoraIceServers = [];
  });
  await fulfil(page, '/api/session', { accessToken: 'tok-gpu', providers });
  if (workerBase) await fulfil(page, '/api/personalive/session', { baseUrl: workerBase });
  await page.goto('/');
  await expect(page.getByRole('banner')).toBeVisible();
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('decart');
}

async function withWorker(page: Page, options: GpuWorkerOptions): Promise<GpuWorker> {
  worker = await startGpuWorker(options);
  await openStudio(page, { personalive: true }, worker.url);
  return worker;
}

const PNG_1X1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC';

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });
const toast = (page: Page, text: string) => page.locator('.toast-stack .toast', { hasText: text });
const aiVideo = (page: Page) => page.locator('video[data-stream="ai"]');
const telemetry = (page: Page) => page.getByLabel('Stream telemetry');
const frames = (w: GpuWorker) => w.socketLog.filter((entry) => typeof entry !== 'string');

test('Go Live on a fast-path worker: live stage, mode switch, persona swap, stop', async ({ page }) => {
  const w = await withWorker(page, { gpu: 'Stand-in RTX', wsFastPath: true });
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, '1080p GPU WebRTC connected on Stand-in RTX (Primary Face Lock active)')).toBeVisible();
  await expect.poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth)).toBe(1280);
  // The worker's own frames set the telemetry: the 320×180 captures come back as they went.
  await expect(telemetry(page)).toContainText('320x180');
  expect(w.modes).toEqual(['liveportrait']);
  expect(w.avatars).toEqual([{ fileName: 'avatar.jpg', bytes: expect.any(Number) }]);

  const modes = page.getByRole('group', { name: 'RTX 4090 live avatar mode' });
  await modes.getByRole('button', { name: 'HD Face Swap' }).click();
  await expect(toast(page, 'Switched to HD Face Swap (GPEN-256 Sharpener)')).toBeVisible();
  expect(w.socketLog.filter((entry) => typeof entry === 'string')).toEqual(['mode:faceswap_hd']);
  expect(w.modes).toEqual(['liveportrait', 'faceswap_hd']);
  await expect.poll(() => frames(w).at(-1)).toEqual({ width: 640, height: 360 });

  await page.getByRole('button', { name: /^Elena/ }).click();
  await expect(toast(page, 'Swapped live 1080p GPU avatar to Elena')).toBeVisible();
  expect(w.avatars).toHaveLength(2);
  await page.screenshot({ path: test.info().outputPath('gpu-live.png') });

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect(toast(page, 'Camera stream stopped')).toBeVisible();
  await expect.poll(() => w.openSockets()).toBe(0);
});

test('while live on the GPU worker: an uploaded avatar swaps in; refusals show the worker’s words', async ({
  page,
}) => {
  const w = await withWorker(page, { gpu: 'Stand-in RTX', wsFastPath: true });
  await page
    .getByLabel('Choose avatar photos')
    .setInputFiles([{ name: 'anchor.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1X1, 'base64') }]);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, '1080p GPU WebRTC connected on Stand-in RTX (Primary Face Lock active)')).toBeVisible();
  const before = w.avatars.length;

  await page.getByRole('button', { name: /^anchor\.png/ }).click();
  await expect(toast(page, 'Swapped live 1080p GPU avatar to anchor.png')).toBeVisible();
  expect(w.avatars.slice(before)).toEqual([{ fileName: 'avatar.jpg', bytes: Buffer.from(PNG_1X1, 'base64').length }]);

  w.refuse('set-avatar', 'No face found in the portrait');
  await page.getByRole('button', { name: /^Mei Mei/ }).click();
  await expect(toast(page, 'No face found in the portrait')).toBeVisible();
  w.refuse('set-mode', 'Face swap weights are still loading');
  await page
    .getByRole('group', { name: 'RTX 4090 live avatar mode' })
    .getByRole('button', { name: 'HD Face Swap' })
    .click();
  await expect(toast(page, 'Face swap weights are still loading')).toBeVisible();
});

test('Go Live over WebRTC with a second page as the worker’s media side', async ({ page, context }) => {
  const mediaSide = await context.newPage();
  await mediaSide.goto('http://127.0.0.1:4175/index.html');
  const w = await withWorker(page, {
    gpu: 'Stand-in H100',
    answerOffer: (sdp) => mediaSide.evaluate((offer) => window.engineLab.answerOffer(offer), sdp),
  });
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(
    toast(page, '1080p GPU WebRTC connected on Stand-in H100 (WebRTC) (Primary Face Lock active)'),
  ).toBeVisible();
  await expect.poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth)).toBeGreaterThan(0);
  await expect.poll(() => mediaSide.evaluate(() => window.engineLab.answererLog.cameraWidth)).toBeGreaterThan(0);
  expect(frames(w)).toEqual([]);
  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect.poll(() => w.dropped).toEqual(['session-1']);
});

test('a worker refusing the offer still goes live, on the fast path', async ({ page }) => {
  const w = await withWorker(page, { gpu: 'Stand-in A10' });
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, '1080p GPU WebRTC connected on Stand-in A10 (Primary Face Lock active)')).toBeVisible();
  await expect.poll(() => frames(w).length).toBeGreaterThan(0);
});

test('an unreachable worker fails Go Live with its message', async ({ page }) => {
  await openStudio(page, { personalive: true }, 'http://127.0.0.1:9');
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(
    toast(
      page,
      'Cannot reach your GPU WebRTC Worker at http://127.0.0.1:9. Please verify that your rented GPU pod on RunPod or Vast.ai is running.',
    ),
  ).toBeVisible();
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('error');
  await expect(dock(page).getByRole('button', { name: 'Go Live' })).toBeEnabled();
});

test('with the camera refused the GPU branch switches to Demo Preview', async ({ page }) => {
  worker = await startGpuWorker({ wsFastPath: true });
  await page.addInitScript(() => {
    navigator.mediaDevices.getUserMedia = () =>
      Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
  });
  await openStudio(page, { personalive: true }, worker.url);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(
    toast(page, 'Camera permission is required for your 1080p GPU WebRTC server. Switching to Demo Preview.'),
  ).toBeVisible();
  expect(await page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('demo');
  expect(worker.requests).toEqual([]);
});

test('Simli’s refusal of the session fails Go Live with its message', async ({ page }) => {
  const signalling: string[] = [];
  await page.routeWebSocket(/^wss:\/\/api\.simli\.ai\//, (ws) => {
    signalling.push(ws.url());
    ws.send('ERROR: Invalid session token');
  });
  await fulfil(page, '/api/simli/token', { sessionToken: 'sess-studio' });
  await openStudio(page, { simli: true }, null);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'ERROR: Invalid session token').first()).toBeVisible();
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('error');
  expect(signalling).toEqual(['wss://api.simli.ai/compose/webrtc/livekit?session_token=sess-studio']);
});
