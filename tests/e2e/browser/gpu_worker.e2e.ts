import { expect, test, type Page } from '@playwright/test';
import { startGpuWorker, type GpuWorker, type GpuWorkerOptions } from '../workers/gpu_worker';

// The GPU server engine in Chromium against the GPU worker stand-in on loopback, through the
// engine page (tests/e2e/engine_page). The backend's session lookup is answered inside the test;
// the media side of a WebRTC session is a second page of the same browser.

const ENGINE_PAGE = 'http://127.0.0.1:4175/index.html';
const VPS = 'http://127.0.0.1:8787';

let worker: GpuWorker | null = null;
test.afterEach(async () => {
  await worker?.close();
  worker = null;
});

async function openLab(page: Page, options: GpuWorkerOptions): Promise<GpuWorker> {
  worker = await startGpuWorker(options);
  const baseUrl = worker.url + '/';
  await page.route(`${VPS}/api/personalive/session`, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'authorization' },
      body: JSON.stringify({ baseUrl }),
    }),
  );
  await page.goto(ENGINE_PAGE);
  return worker;
}

const frames = (w: GpuWorker) => w.socketLog.filter((entry) => typeof entry !== 'string');
const texts = (w: GpuWorker) => w.socketLog.filter((entry) => typeof entry === 'string');

/** Lets the page run `count` display refreshes. */
const refreshes = (page: Page, count: number) =>
  page.evaluate(
    (n) =>
      new Promise<void>((resolve) => {
        let left = n;
        const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    count,
  );

test('the fast path goes live, sends WebP frames by mode, composes the answers and reports them', async ({ page }) => {
  const w = await openLab(page, { gpu: 'Stand-in RTX', wsFastPath: true });
  const result = await page.evaluate(() =>
    window.engineLab.gpuConnect('http://127.0.0.1:8787', '', 'data:image/png;base64,iVBORw0KGgo='),
  );
  expect(result).toEqual({ ok: true, value: { gpu: 'Stand-in RTX', transport: 'ws', mode: 'liveportrait' } });
  expect(w.modes).toEqual(['liveportrait']);
  expect(w.avatars).toEqual([{ fileName: 'avatar.jpg', bytes: 8 }]);

  // The fake camera is 1280×720: liveportrait captures 320×180; every answer is the frame itself.
  await expect.poll(() => frames(w).length).toBeGreaterThan(10);
  expect(frames(w)[0]).toEqual({ width: 320, height: 180 });
  expect(w.counts.rejectedFrames).toBe(0);
  // Frames are scaled and encoded in the encoding worker, off the page's main thread.
  const workerScripts = await page.evaluate(
    () =>
      performance.getEntriesByType('resource').filter((entry) => entry.name.includes('frame_encoder_worker')).length,
  );
  expect(workerScripts).toBe(1);
  await expect.poll(() => page.evaluate(() => window.engineLab.log.telemetry.length)).toBeGreaterThan(5);
  const [fps, latency, resolution] = (await page.evaluate(() => window.engineLab.log.telemetry.at(-1)))!;
  expect(fps).toBeGreaterThan(0);
  expect(latency).toBeGreaterThanOrEqual(10);
  expect(resolution).toBe('320x180');
  await expect.poll(() => page.evaluate(() => window.engineLab.outputSize())).toEqual([1280, 720]);
  expect(await page.evaluate(() => window.engineLab.log.statuses)).toEqual(['connecting', 'live']);

  // A mode switch says so on the socket and to the worker; captures become 640 wide.
  expect(await page.evaluate(() => window.engineLab.gpuSetMode('faceswap_hd'))).toEqual({ ok: true });
  expect(texts(w)).toEqual(['mode:faceswap_hd']);
  expect(w.modes).toEqual(['liveportrait', 'faceswap_hd']);
  await expect.poll(() => frames(w).at(-1)).toEqual({ width: 640, height: 360 });
  expect(await page.evaluate(() => window.engineLab.gpuSetMode('turbo'))).toEqual({
    ok: false,
    error: 'Unknown mode turbo',
  });

  // A 4:3 answer is fitted over its darkened backdrop; a near-16:9 one fills the canvas.
  const red43 = Buffer.from(await page.evaluate(() => window.engineLab.webp(640, 480, '#ff0000')), 'base64');
  w.replyWith(red43);
  await expect.poll(() => page.evaluate(() => window.engineLab.log.telemetry.at(-1)?.[2])).toBe('640x480');
  await expect.poll(() => page.evaluate(() => window.engineLab.sample(640, 360)[0])).toBeGreaterThan(200);
  const edge = await page.evaluate(() => window.engineLab.sample(40, 360));
  expect(edge[0]).toBeGreaterThan(60);
  expect(edge[0]).toBeLessThan(160);
  const blueWide = Buffer.from(await page.evaluate(() => window.engineLab.webp(1280, 704, '#0000ff')), 'base64');
  w.replyWith(blueWide);
  await expect.poll(() => page.evaluate(() => window.engineLab.sample(40, 360)[2])).toBeGreaterThan(200);

  await page.evaluate(() => window.engineLab.gpuDisconnect());
  await expect.poll(() => w.openSockets()).toBe(0);
});

test('the fast path stops at 12 unanswered frames; a text from the worker frees one slot', async ({ page }) => {
  const w = await openLab(page, { wsFastPath: true });
  w.hold();
  expect(await page.evaluate(() => window.engineLab.gpuConnect('http://127.0.0.1:8787'))).toMatchObject({ ok: true });
  await expect.poll(() => frames(w).length).toBe(12);
  await refreshes(page, 30);
  expect(frames(w)).toHaveLength(12);
  expect(await page.evaluate(() => window.engineLab.gpuUnanswered())).toBe(12);
  w.sendText('busy');
  await expect.poll(() => frames(w).length).toBe(13);
  await refreshes(page, 30);
  expect(frames(w)).toHaveLength(13);
  w.release();
  await expect.poll(() => frames(w).length).toBeGreaterThan(20);
});

test('a worker closing the fast path is reported', async ({ page }) => {
  const w = await openLab(page, { wsFastPath: true });
  await page.evaluate(() => window.engineLab.gpuConnect('http://127.0.0.1:8787'));
  await expect.poll(() => frames(w).length).toBeGreaterThan(0);
  w.dropSockets();
  await expect
    .poll(() => page.evaluate(() => window.engineLab.log.errors))
    .toEqual(['GPU HD stream closed unexpectedly.']);
  expect(await page.evaluate(() => window.engineLab.gpu.isConnected())).toBe(false);
});

test('the WebRTC path goes live with a second page as the worker’s media side', async ({ page, context }) => {
  const mediaSide = await context.newPage();
  await mediaSide.goto(ENGINE_PAGE);
  const w = await openLab(page, {
    gpu: 'Stand-in H100',
    answerOffer: (sdp) => mediaSide.evaluate((offer) => window.engineLab.answerOffer(offer), sdp),
  });
  const result = await page.evaluate(() => window.engineLab.gpuConnect('http://127.0.0.1:8787', 'faceswap_hd'));
  expect(result).toEqual({
    ok: true,
    value: { gpu: 'Stand-in H100 (WebRTC)', transport: 'webrtc', mode: 'faceswap_hd' },
  });
  await expect.poll(() => page.evaluate(() => window.engineLab.outputSize()[0])).toBeGreaterThan(0);
  // The camera clone reaches the worker's side; statistics arrive once a second.
  await expect.poll(() => mediaSide.evaluate(() => window.engineLab.answererLog.cameraWidth)).toBeGreaterThan(0);
  await expect
    .poll(() => page.evaluate(() => window.engineLab.log.telemetry.length), { timeout: 10_000 })
    .toBeGreaterThan(0);
  const [fps, , resolution] = (await page.evaluate(() => window.engineLab.log.telemetry.at(-1)))!;
  expect(fps).toBeGreaterThan(0);
  expect(resolution).toMatch(/^\d+x\d+$/);
  expect(frames(w)).toEqual([]);

  // While live over WebRTC a mode switch goes to the worker over HTTP only.
  expect(await page.evaluate(() => window.engineLab.gpuSetMode('liveportrait'))).toEqual({ ok: true });
  expect(w.modes).toEqual(['faceswap_hd', 'liveportrait']);

  await page.evaluate(() => window.engineLab.gpuDisconnect());
  await expect.poll(() => w.dropped).toEqual(['session-1']);
});

test('a worker refusing the offer ends on the fast path, named by its health check', async ({ page }) => {
  const w = await openLab(page, { gpu: 'Stand-in A10' });
  const result = await page.evaluate(() => window.engineLab.gpuConnect('http://127.0.0.1:8787'));
  expect(result).toEqual({ ok: true, value: { gpu: 'Stand-in A10', transport: 'ws', mode: 'liveportrait' } });
  expect(w.requests.filter((r) => r.path === '/api/offer')).toHaveLength(1);
  await expect.poll(() => frames(w).length).toBeGreaterThan(0);
  await expect.poll(() => page.evaluate(() => window.engineLab.outputSize()[0])).toBe(1280);
});
