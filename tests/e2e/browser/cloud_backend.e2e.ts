import { expect, test } from '@playwright/test';
import { installPageInstruments } from '../fixtures/voice/page_instruments';
import {
  startConfiguredServer,
  startVendorStandIn,
  toneWav,
  type ConfiguredServer,
  type VendorStandIn,
} from '../support/vendor_stand_in';

// The studio against the local studio server acting as the user's own backend: the server is
// configured with Decart and Cartesia accounts whose addresses are a loopback stand-in, so the
// session turns Cloud HD on and a voice preview plays speech that came from the stand-in vendor.

const STUDIO_ORIGIN = 'http://127.0.0.1:4173';
const CARTESIA_KEY = 'cartesia-stand-in-key-e2e-41d7';
const DECART_KEY = 'decart-stand-in-key-e2e-9b02';
const speech = toneWav();

let vendor: VendorStandIn;
let server: ConfiguredServer;

test.beforeAll(async () => {
  vendor = await startVendorStandIn((request) => {
    if (request.method === 'POST' && request.path === '/tts/bytes') return { type: 'audio/wav', body: speech };
    if (request.method === 'POST' && request.path === '/v1/client/tokens')
      return {
        type: 'application/json',
        body: JSON.stringify({ apiKey: 'ek_e2e', expiresAt: '2026-12-30T13:00:00Z' }),
      };
    return { status: 404, type: 'application/json', body: JSON.stringify({ detail: 'not in the stand-in' }) };
  });
  server = await startConfiguredServer(
    [
      '[decart]',
      `api_key = ${DECART_KEY}`,
      `base_url = ${vendor.url}`,
      '[cartesia]',
      `api_key = ${CARTESIA_KEY}`,
      `base_url = ${vendor.url}`,
      '',
    ].join('\n'),
    STUDIO_ORIGIN,
  );
});

test.afterAll(async () => {
  await server?.stop();
  await vendor?.close();
  // The keys never reach the server's output.
  expect(server.output()).not.toContain(CARTESIA_KEY);
  expect(server.output()).not.toContain(DECART_KEY);
});

test('a configured server turns Cloud HD on and the voice preview plays the vendor speech', async ({ page }) => {
  await page.addInitScript(installPageInstruments);
  await page.addInitScript((vpsUrl) => {
    localStorage.setItem('nuvora.settings.v1', JSON.stringify({ vpsUrl }));
  }, server.url);
  await page.goto('/');

  // The session's provider flags switch the engine to the cloud.
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio?.state.engineMode)).toBe('decart');
  expect(await page.evaluate(() => window.nuvoraStudio!.state.availability)).toMatchObject({
    decart: true,
    cartesia: true,
    fal: false,
    elevenlabs: false,
  });
  const engines = page.getByRole('group', { name: 'Live video engine' });
  await expect(engines.getByRole('button', { name: 'Cloud HD Live' })).toHaveAttribute('aria-pressed', 'true');
  await expect(engines.getByRole('button', { name: 'Demo Preview' })).toHaveAttribute('aria-pressed', 'false');

  const pill = page
    .getByRole('region', { name: 'Live associated avatar voice' })
    .getByRole('button', { name: /^Play · Adam$|^Stop Voice$/ });
  const reply = page.waitForResponse((response) => response.url().endsWith('/api/voices/preview'));
  await pill.click();
  const body = await (await reply).json();
  expect(body).toMatchObject({
    provider: 'cartesia',
    audioMimeType: 'audio/wav',
    audioBase64: speech.toString('base64'),
  });

  // The stand-in's clip is what plays, to its end.
  const clip = `data:audio/wav;base64,${speech.toString('base64')}`;
  await expect
    .poll(
      () =>
        page.evaluate(
          (length) => window.mediaPlays.some((play) => play.length === length && play.endedAt !== null),
          clip.length,
        ),
      {
        timeout: 15_000,
      },
    )
    .toBe(true);
  await expect(pill).toHaveText('Play · Adam');

  // What reached the vendor: Cartesia's speech call with the key in its header only.
  const tts = vendor.requests.find((request) => request.path === '/tts/bytes');
  expect(tts?.headers.authorization).toBe(`Bearer ${CARTESIA_KEY}`);
  expect(tts?.headers['cartesia-version']).toBeTruthy();
  expect(JSON.parse(tts!.body)).toMatchObject({ voice: { mode: 'id' }, output_format: { container: 'wav' } });
  expect(tts!.body).not.toContain('stand-in-key');
});
