import { expect, test, type Page } from '@playwright/test';
import { startFrameRelayWorker, type FrameRelayWorker } from '../workers/frame_relay_worker';

// The frame relay engine against its worker stand-in, and the Simli avatar engine: with a
// stand-in client in the page (a real LiveKit room cannot be stood in here), and with the real
// simli-client loaded on demand against a signalling socket answered by the test.

const ENGINE_PAGE = 'http://127.0.0.1:4175/index.html';
const VPS = 'http://127.0.0.1:8787';
const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'authorization, content-type' };

async function answerBackend(page: Page, path: string, body: object): Promise<void> {
  await page.route(`${VPS}${path}`, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', headers: CORS, body: JSON.stringify(body) }),
  );
}

/** A WAV clip of `seconds` of a 440 Hz tone at 44.1 kHz stereo, as a data URL. */
function toneWav(seconds: number): string {
  const rate = 44_100;
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i += 1) {
    const value = Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12_000);
    data.writeInt16LE(value, i * 4);
    data.writeInt16LE(value, i * 4 + 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(data.length, 40);
  return 'data:audio/wav;base64,' + Buffer.concat([header, data]).toString('base64');
}

let relayWorker: FrameRelayWorker | null = null;
test.afterEach(async () => {
  await relayWorker?.close();
  relayWorker = null;
});

test('the frame relay streams 512×512 JPEG crops after "resume" and composes the answers', async ({ page }) => {
  relayWorker = await startFrameRelayWorker();
  const w = relayWorker;
  await answerBackend(page, '/api/personalive/session', { baseUrl: w.url });
  await page.goto(ENGINE_PAGE);
  const portrait = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 64;
    return canvas.toDataURL('image/jpeg');
  });
  expect(await page.evaluate((p) => window.engineLab.relayConnect('http://127.0.0.1:8787', p), portrait)).toEqual({
    ok: true,
  });
  expect(w.references).toEqual([{ fileName: 'avatar.jpg', bytes: expect.any(Number) }]);
  expect(w.socketPaths).toHaveLength(1);
  await expect.poll(() => w.socketLog.length).toBeGreaterThan(10);
  expect(w.socketLog[0]).toBe(JSON.stringify({ status: 'resume' }));
  expect(
    w.socketLog.slice(1).every((entry) => typeof entry !== 'string' && entry.width === 512 && entry.height === 512),
  ).toBe(true);
  await expect.poll(() => page.evaluate(() => window.engineLab.log.telemetry.length)).toBeGreaterThan(3);
  const [fps, latency] = (await page.evaluate(() => window.engineLab.log.telemetry.at(-1)))!;
  expect(fps).toBeGreaterThanOrEqual(1);
  expect(fps).toBeLessThanOrEqual(30);
  expect(latency).toBeGreaterThanOrEqual(15);
  await expect.poll(() => page.evaluate(() => window.engineLab.outputSize())).toEqual([1280, 720]);
  // The square answer is fitted at full height: the far left shows only the darkened backdrop.
  const [centre, left] = await page.evaluate(() => [
    window.engineLab.sample(640, 360),
    window.engineLab.sample(20, 360),
  ]);
  expect(Math.max(...left)).toBeLessThan(Math.max(...centre) + 1);

  await page.evaluate(() => window.engineLab.relayDisconnect());
  expect(await page.evaluate(() => window.engineLab.relay.isConnected())).toBe(false);
});

test('a Simli session hands its avatar over and speaks a clip as 16 kHz PCM chunks', async ({ page }) => {
  await answerBackend(page, '/api/simli/token', { sessionToken: 'sess-lab' });
  await page.goto(ENGINE_PAGE);
  expect(await page.evaluate(() => window.engineLab.simliConnect('http://127.0.0.1:8787', false, true))).toEqual({
    ok: true,
  });
  expect(await page.evaluate(() => window.engineLab.log.streams)).toBe(1);
  await expect.poll(() => page.evaluate(() => window.engineLab.outputSize()[0])).toBe(512);
  // The stand-in's "start" event comes after its start resolves; then the microphone goes to it.
  await expect.poll(() => page.evaluate(() => window.engineLab.simliLog.listened)).toBe(1);

  // 0.5 s of 44.1 kHz stereo, decoded and resampled by the browser: 8000 samples, 16000 bytes.
  expect(await page.evaluate((url) => window.engineLab.simliSpeak(url), toneWav(0.5))).toEqual({ ok: true });
  expect(await page.evaluate(() => window.engineLab.simliLog)).toMatchObject({ chunks: [6000, 6000, 4000], clears: 1 });
  expect(await page.evaluate(() => window.engineLab.simliSpeak('data:audio/wav;base64,AAAA'))).toMatchObject({
    ok: false,
  });

  await page.evaluate(() => window.engineLab.simliDisconnect());
  expect(await page.evaluate(() => window.engineLab.simliLog.stopped)).toBe(1);
});

test('the real simli-client loads on demand, signals with our token, and its refusal fails the connect', async ({
  page,
}) => {
  const signalling: string[] = [];
  await page.routeWebSocket(/^wss:\/\/api\.simli\.ai\//, (ws) => {
    signalling.push(ws.url());
    ws.send('ERROR: Invalid session token');
  });
  await answerBackend(page, '/api/simli/token', { sessionToken: 'sess-real' });
  await page.goto(ENGINE_PAGE);
  const loaded = () =>
    page.evaluate(
      () => performance.getEntriesByType('resource').filter((e) => /\/client-[\w-]+\.js$/.test(e.name)).length,
    );
  expect(await loaded()).toBe(0);
  const result = await page.evaluate(() => window.engineLab.simliConnect('http://127.0.0.1:8787', true, false));
  expect(result).toEqual({ ok: false, error: 'ERROR: Invalid session token' });
  expect(await loaded()).toBe(1);
  expect(signalling).toEqual(['wss://api.simli.ai/compose/webrtc/livekit?session_token=sess-real']);
  expect(await page.evaluate(() => window.engineLab.log.errors)).toEqual(['ERROR: Invalid session token']);
});
