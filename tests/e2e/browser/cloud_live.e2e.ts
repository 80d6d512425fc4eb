import { decode, encode } from '@msgpack/msgpack';
import { expect, test, type Page } from '@playwright/test';
import { RemotePeer, answerBackend, jpegSize, stagePixel, stubSession } from '../support/cloud_stand_ins';
import { DecartStandIn } from '../support/decart_stand_in';

// Cloud HD Live with the real vendor clients in Chromium. No vendor is reached: the studio
// backend's endpoints and fal's realtime socket are answered inside the test, and the far end of
// the Eden WebRTC session is a second page of the same browser.

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });
const toast = (page: Page, text: string | RegExp) => page.locator('.toast-stack .toast', { hasText: text });
const aiVideo = (page: Page) => page.locator('video[data-stream="ai"]');

async function openStudio(page: Page): Promise<void> {
  await page.addInitScript(() => {
    window.nuvoraIceServers = [];
  });
  await page.goto('/');
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio?.state.engineMode)).toBe('decart');
}

/** A solid red 64×64 PNG, made by the browser's own encoder. */
async function redPng(page: Page): Promise<Uint8Array> {
  const url = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 64;
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#ff0000';
    context.fillRect(0, 0, 64, 64);
    return canvas.toDataURL('image/png');
  });
  return new Uint8Array(Buffer.from(url.split(',')[1], 'base64'));
}

test('Flux sends 512×512 JPEG frames one at a time and composes the returned pictures on 1280×720', async ({
  page,
}) => {
  await stubSession(page, { fal: true, falLiveModel: 'fal-ai/flux-2/klein/realtime' });
  const tokens = await answerBackend(page, '/api/fal/realtime-token', () => ({ token: 'jwt-flux' }));
  const frames: { at: number; prompt: string; image: Buffer; answered: boolean }[] = [];
  let overlapping = 0;
  let socketUrl = '';
  let sockets = 0;
  let picture: Uint8Array | null = null;
  await page.routeWebSocket(/^wss:\/\/fal\.run\//, (socket) => {
    socketUrl = socket.url();
    sockets += 1;
    socket.onMessage((message) => {
      const request = decode(message as Buffer) as { prompt: string; image_url: string };
      if (frames.some((frame) => !frame.answered)) overlapping += 1;
      const frame = {
        at: Date.now(),
        prompt: request.prompt,
        image: Buffer.from(request.image_url.split(',')[1], 'base64'),
        answered: false,
      };
      frames.push(frame);
      setTimeout(() => {
        frame.answered = true;
        socket.send(Buffer.from(encode({ images: [{ content: picture, content_type: 'image/png' }] })));
      }, 60);
    });
  });
  await openStudio(page);
  picture = await redPng(page);

  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'Nuvo Cloud HD Live streaming')).toBeVisible();
  await expect.poll(() => frames.length, { timeout: 15_000 }).toBeGreaterThanOrEqual(5);

  expect(new URL(socketUrl).searchParams.get('fal_jwt_token')).toBe('jwt-flux');
  expect(tokens[0].postDataJSON()).toEqual({ app: expect.stringContaining('fal-ai/flux-2/klein/realtime') });
  expect(tokens[0].headers().authorization).toBe('Bearer tok-cloud');
  expect(overlapping).toBe(0);
  for (const frame of frames) expect(jpegSize(frame.image)).toEqual({ width: 512, height: 512 });
  const gaps = frames.slice(1).map((frame, i) => frame.at - frames[i].at);
  expect(Math.min(...gaps)).toBeGreaterThanOrEqual(150);
  expect(frames[0].prompt).toBe(await page.evaluate(() => window.nuvoraStudio!.state.prompt.trim()));

  // The red result fills the centre, fitted; its blurred, darkened copy covers the sides.
  await expect.poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth)).toBe(1280);
  await expect.poll(async () => (await stagePixel(page, 640, 360))[0], { timeout: 10_000 }).toBeGreaterThan(200);
  const [centre, side] = [await stagePixel(page, 640, 360), await stagePixel(page, 60, 360)];
  expect(centre[1]).toBeLessThan(60);
  expect(side[0]).toBeGreaterThan(60);
  expect(side[0]).toBeLessThan(160);
  await expect(page.getByLabel('Stream telemetry')).toContainText(/\d+(\.\d)? fps/);

  // A live effect reaches the next frame's prompt.
  await page.keyboard.press('Alt+1');
  await expect(toast(page, 'Effect active: Cyberpunk (Alt+1)')).toBeVisible();
  const sent = frames.length;
  await expect.poll(() => frames.slice(sent).some((frame) => frame.prompt.includes('cyberpunk'))).toBe(true);

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect(toast(page, 'Camera stream stopped')).toBeVisible();
  const stopped = frames.length;
  await page.waitForTimeout(1000);
  // Nothing is sent after the stop, and no socket is opened again to send it.
  expect([frames.length, sockets]).toEqual([stopped, 1]);
});

test('an Eden session configures with the anchor, resets on an avatar change and plays the generated video', async ({
  page,
  browser,
}) => {
  const remote = await RemotePeer.open(browser);
  await stubSession(page, { fal: true, falLiveModel: 'vast/eden-live-14b-video' });
  let anchors = 0;
  const anchorRequests = await answerBackend(page, '/api/fal/eden-anchor', () => ({
    anchorImageUrl: `https://fal.media/anchor-${++anchors}.png`,
  }));
  await answerBackend(page, '/api/fal/describe-avatar', () => ({ description: 'a man with short dark hair' }));
  const signalling = await answerBackend(page, '/api/fal/proxy', async (request) => {
    const offer = request.postDataJSON() as { type: string; sdp: string };
    return remote.answer(offer);
  });
  await openStudio(page);

  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'Locking exact avatar pose onto your camera frame… hold steady 2s.')).toBeVisible();
  await expect(toast(page, /^Nuvo Cloud HD Live connected with .+ voice$/)).toBeVisible({ timeout: 20_000 });

  expect(signalling[0].headers()['x-fal-target-url']).toBe('https://fal.run/vast/eden-live-14b-video/webrtc');
  expect(signalling[0].headers().authorization).toBe('Bearer tok-cloud');
  const anchorBody = anchorRequests[0].postDataJSON() as Record<string, string>;
  expect(anchorBody.webcamFrameDataUrl).toMatch(/^data:image\/jpeg;base64,/);
  expect(anchorBody.avatarImageDataUrl).toMatch(/^data:image\/jpeg;base64,/);
  await expect
    .poll(() => remote.messages())
    .toContainEqual(
      expect.objectContaining({
        type: 'configure',
        image_url: 'https://fal.media/anchor-1.png',
        enable_prompt_expansion: false,
      }),
    );
  const [configure] = await remote.messages();
  expect(configure.prompt).toMatch(/^Raw unedited real-life webcam video of a man with short dark hair\. /);

  // The camera copy reaches the far end, and the generated (green) video plays on the stage.
  await expect.poll(() => remote.receivedWidth(), { timeout: 15_000 }).toBeGreaterThan(0);
  await expect
    .poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth), { timeout: 15_000 })
    .toBeGreaterThan(0);
  await expect.poll(async () => (await stagePixel(page, 100, 100))[1], { timeout: 10_000 }).toBeGreaterThan(150);

  // Statistics from the endpoint become the telemetry.
  await remote.send({ type: 'stats', generation_fps: 15.96, latency_ms: 71.4 });
  await expect(page.getByLabel('Stream telemetry')).toContainText('71 ms');

  await page.getByRole('button', { name: /^Elena/ }).click();
  await expect(toast(page, 'Live avatar switched to Elena')).toBeVisible({ timeout: 15_000 });
  await expect
    .poll(() => remote.messages())
    .toContainEqual(expect.objectContaining({ type: 'reset', image_url: 'https://fal.media/anchor-2.png' }));

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect.poll(async () => (await remote.messages()).at(-1)).toEqual({ type: 'stop' });
  await remote.page.close();
});

test('a refused camera gives the Cloud HD error and falls back to Demo Preview', async ({ page }) => {
  await stubSession(page, { fal: true });
  await page.addInitScript(() => {
    navigator.mediaDevices.getUserMedia = () =>
      Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
  });
  await openStudio(page);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(
    toast(page, 'Camera permission is required for Cloud HD Live. Switching to Demo Preview.'),
  ).toBeVisible();
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('demo');
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('error');
});

test('Decart connects through its own client; the stage plays the returned stream and live prompts reach it', async ({
  page,
  browser,
}) => {
  await stubSession(page, { decart: true });
  await answerBackend(page, '/api/decart/token', () => ({ apiKey: 'dk-short-lived' }));
  const decart = new DecartStandIn();
  await decart.install(page, browser);
  await openStudio(page);

  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'Nuvo Cloud HD Live connected')).toBeVisible({ timeout: 30_000 });
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
  expect(new URL(decart.controlUrl).searchParams.get('model')).toBe('lucy-2.6');
  expect(decart.signals).toContain('addTrack');

  // The studio's camera reaches the room; the room's blue picture plays on the stage.
  await expect.poll(() => decart.receivedWidth(), { timeout: 15_000 }).toBeGreaterThan(0);
  await expect
    .poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth), { timeout: 15_000 })
    .toBeGreaterThan(0);
  await expect.poll(async () => (await stagePixel(page, 200, 200))[2], { timeout: 10_000 }).toBeGreaterThan(180);
  // The client's statistics become the telemetry: a frame rate, and a latency never below 12 ms.
  await expect
    .poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.latencyMs), { timeout: 10_000 })
    .toBeGreaterThanOrEqual(12);
  expect(await page.evaluate(() => window.nuvoraStudio!.state.telemetry.fps)).toBeGreaterThan(0);

  await page.keyboard.press('Alt+1');
  await expect(toast(page, 'Effect active: Cyberpunk (Alt+1)')).toBeVisible();
  const prompt = decart.control.find((message) => message.type === 'prompt');
  expect(prompt).toMatchObject({ prompt: expect.stringContaining('cyberpunk'), enhance_prompt: true });

  await page.screenshot({ path: test.info().outputPath('decart-live.png') });
  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect(toast(page, 'Camera stream stopped')).toBeVisible();
  await decart.close();
});

// The same road refused at the join, as Decart refuses a bad key.
test('Decart opens its realtime session with the backend token, the studio model and the initial look', async ({
  page,
}) => {
  await stubSession(page, { decart: true });
  const tokens = await answerBackend(page, '/api/decart/token', () => ({ token: 'dk-short-lived' }));
  const otherDecart: string[] = [];
  await page.route(/^https:\/\/[^/]*decart\.ai\//, (route) => {
    otherDecart.push(route.request().url());
    return route.abort();
  });
  let socketUrl = '';
  const messages: Record<string, unknown>[] = [];
  await page.routeWebSocket(/^wss:\/\/[^/]*decart\.ai\//, (socket) => {
    socketUrl = socket.url();
    socket.onMessage((text) => {
      const message = JSON.parse(String(text)) as Record<string, unknown>;
      messages.push(message);
      if (message.type === 'set_image')
        socket.send(JSON.stringify({ type: 'error', error: 'Invalid API key (stand-in)' }));
    });
  });
  await openStudio(page);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'Invalid API key (stand-in)')).toBeVisible({ timeout: 15_000 });
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('error');

  expect(tokens[0].headers().authorization).toBe('Bearer tok-cloud');
  const url = new URL(socketUrl);
  expect([url.pathname, url.searchParams.get('api_key'), url.searchParams.get('model')]).toEqual([
    '/v1/stream',
    'dk-short-lived',
    'lucy-2.6',
  ]);
  const prompt = await page.evaluate(() => window.nuvoraStudio!.state.prompt.trim());
  expect(messages.map((m) => m.type)).toEqual(['livekit_join', 'set_image']);
  expect(messages[1]).toMatchObject({
    prompt,
    enhance_prompt: true,
    image_data: expect.stringMatching(/^[A-Za-z0-9+/]{100}/),
  });
  // Telemetry to Decart is off, and nothing else of Decart's is asked for.
  expect(otherDecart).toEqual([]);
  expect(await page.evaluate(() => window.nuvoraStudio!.state.aiStream)).toBeNull();
});

test('start-up and Demo Preview load no vendor client code', async ({ page }) => {
  const scripts: string[] = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
  });
  await stubSession(page, {});
  await page.goto('/');
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'Demo Preview live · Marcus')).toBeVisible();
  expect(scripts.length).toBeGreaterThan(0);
  expect(scripts.filter((path) => /decart|fal_vendor|livekit/.test(path))).toEqual([]);
});
