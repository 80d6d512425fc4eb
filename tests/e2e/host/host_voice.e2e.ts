import { expect, test, type Page } from '@playwright/test';
import { speechWav } from '../fixtures/voice/speech_wav';
import { startHost, type RunningHost } from '../support/host_process';
import {
  startConfiguredServer,
  startVendorStandIn,
  type ConfiguredServer,
  type VendorStandIn,
} from '../support/vendor_stand_in';

// Avatar Voice in the real window, whose web view has no speech recogniser: the microphone (an
// espeak-ng sentence) streams to the studio server, which cuts the phrase and has a loopback
// transcription stand-in turn it into text; the studio speaks that text in the active voice.

const HOST_ORIGIN = 'nuvora://localhost';
const TRANSCRIPT = 'Hello from the transcription stand-in';
const STT_KEY = 'stt-stand-in-key-e2e-5a3f';
const MEDIA_FLAGS = ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream=fps=30'];

/** A real mouse click on the voice bar's Avatar Voice button (the window's engine predates role queries). */
async function pressAvatarVoice(page: Page): Promise<void> {
  const centre = await page.evaluate(() => {
    const bar = document.querySelector('[aria-label="Live associated avatar voice"]')!;
    const button = [...bar.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Avatar Voice')!;
    const box = button.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  });
  await page.mouse.click(centre.x, centre.y);
}
const toastTexts = (page: Page) =>
  page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => `${toast.tone}: ${toast.text}`));

async function useServer(host: RunningHost, vpsUrl: string): Promise<void> {
  await host.page.waitForFunction(() => !!window.nuvoraStudio);
  await host.page.evaluate(
    (url) => localStorage.setItem('nuvora.settings.v1', JSON.stringify({ vpsUrl: url })),
    vpsUrl,
  );
  await host.page.reload();
  await host.page.waitForFunction(() => !!window.nuvoraStudio);
  await expect.poll(() => host.page.evaluate(() => window.nuvoraStudio!.state.accessToken)).not.toBe('');
}

test.describe('Avatar Voice in the window', () => {
  let stt: VendorStandIn;
  let server: ConfiguredServer;

  test.beforeAll(async () => {
    stt = await startVendorStandIn((request) =>
      request.method === 'POST' && request.path === '/v1/audio/transcriptions'
        ? { type: 'application/json', body: JSON.stringify({ text: TRANSCRIPT }) }
        : { status: 404, type: 'application/json', body: '{}' },
    );
    server = await startConfiguredServer(
      ['[transcription]', `url = ${stt.url}`, `api_key = ${STT_KEY}`, ''].join('\n'),
      HOST_ORIGIN,
    );
  });

  test.afterAll(async () => {
    await server?.stop();
    await stt?.close();
    expect(server.output()).not.toContain(STT_KEY);
  });

  test("speaks what the server's recogniser heard, in the active voice", async () => {
    const host = await startHost({
      chromiumFlags: [...MEDIA_FLAGS, `--use-file-for-fake-audio-capture=${speechWav()}`],
    });
    try {
      const page = host.page;
      expect(await page.evaluate(() => 'webkitSpeechRecognition' in window || 'SpeechRecognition' in window)).toBe(
        false,
      );
      await useServer(host, server.url);
      const spoken = page.waitForRequest((request) => request.url().endsWith('/api/translate/speech'), {
        timeout: 30_000,
      });
      await pressAvatarVoice(page);
      await expect.poll(() => toastTexts(page)).toContain('success: Avatar Voice live: Adam');
      const request = (await spoken).postDataJSON() as Record<string, unknown>;
      // The active voice (Adam, as the toast names it) speaks the line as it was heard.
      expect(request).toMatchObject({ text: TRANSCRIPT, skipTranslation: true, speak: true });
      expect(request.cartesiaVoiceId).toEqual(expect.any(String));

      // What the stand-in got: a WAV phrase of the sentence, 16 kHz, with the key in its header only.
      const seen = stt.requests.find((r) => r.path === '/v1/audio/transcriptions');
      expect(seen?.headers.authorization).toBe(`Bearer ${STT_KEY}`);
      expect(seen?.body).toContain('RIFF');
      expect(seen?.body).toContain('name="language"\r\n\r\nen');
      await expect
        .poll(() => page.evaluate(() => window.nuvoraStudio!.state.translationHistory.map((e) => e.sourceText)), {
          timeout: 15_000,
        })
        .toContain(TRANSCRIPT);
      expect((await toastTexts(page)).filter((text) => text.startsWith('error'))).toEqual([]);
    } finally {
      await host.quit();
    }
  });
});

test('Go Live with the microphone on and no speech-to-text service shows no error', async () => {
  // The tests' default studio server on 127.0.0.1:8787 has nothing configured.
  const host = await startHost({ chromiumFlags: MEDIA_FLAGS });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.accessToken)).not.toBe('');
    expect(await page.evaluate(() => window.nuvoraStudio!.state.micEnabled)).toBe(true);
    const socket = page.waitForEvent('websocket', (ws) => ws.url().endsWith('/ws/recognize'));
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
    // The silent start tried the server's recogniser, which said it has no service, and closed.
    const recognize = await socket;
    if (!recognize.isClosed()) await recognize.waitForEvent('close');
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.voiceRunning)).toBe(false);
    expect((await toastTexts(page)).filter((text) => text.startsWith('error'))).toEqual([]);

    // Pressing Avatar Voice says so briefly, with a link to where the settings are told, which stays.
    await pressAvatarVoice(page);
    await expect
      .poll(async () => (await toastTexts(page)).find((text) => text.startsWith('error')) ?? '')
      .toBe('error: Avatar Voice needs a speech-to-text service on your studio server.');
    const link = await page.evaluate(() => {
      const button = [...document.querySelectorAll('.toast-action')].find((b) => b.textContent === 'How to set up');
      const box = button?.getBoundingClientRect();
      return box ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null;
    });
    expect(link).not.toBeNull();
    await page.mouse.click(link!.x, link!.y);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.settingsOpen)).toBe(true);
    const setupText = () => page.evaluate(() => document.getElementById('service-setup')?.textContent ?? '');
    expect(await setupText()).toMatch(/Avatar Voice in the desktop window\[openai\]\napi_key/);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.toasts.length), { timeout: 15_000 }).toBe(0);
    expect(await page.evaluate(() => window.nuvoraStudio!.state.settingsOpen)).toBe(true);
  } finally {
    await host.quit();
  }
});

test('Avatar Voice keeps listening after the transcription service fails a phrase with 500', async () => {
  test.setTimeout(90_000);
  let failed = 0;
  const flaky = await startVendorStandIn((request) => {
    if (request.method !== 'POST' || request.path !== '/v1/audio/transcriptions')
      return { status: 404, type: 'application/json', body: '{}' };
    // The first phrase meets a failing service; the next ones are transcribed.
    if (failed++ === 0) return { status: 500, type: 'application/json', body: '{"error":{"message":"overloaded"}}' };
    return { type: 'application/json', body: JSON.stringify({ text: TRANSCRIPT }) };
  });
  const flakyServer = await startConfiguredServer(
    ['[transcription]', `url = ${flaky.url}`, `api_key = ${STT_KEY}`, ''].join('\n'),
    HOST_ORIGIN,
  );
  const host = await startHost({
    chromiumFlags: [...MEDIA_FLAGS, `--use-file-for-fake-audio-capture=${speechWav()}`],
  });
  try {
    const page = host.page;
    await useServer(host, flakyServer.url);
    await pressAvatarVoice(page);
    await expect
      .poll(() => toastTexts(page), { timeout: 30_000 })
      .toContainEqual(expect.stringMatching(/^error: .* — Avatar Voice keeps listening$/));
    expect(await page.evaluate(() => window.nuvoraStudio!.state.voiceRunning)).toBe(true);
    // The fake microphone repeats the sentence: a later phrase is transcribed and spoken.
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio!.state.translationHistory.map((e) => e.sourceText)), {
        timeout: 45_000,
      })
      .toContain(TRANSCRIPT);
  } finally {
    await host.quit();
    await flakyServer.stop();
    await flaky.close();
  }
});
