import { expect, test, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { chromiumArgs } from '../../../playwright.config';
import { installPageInstruments } from '../fixtures/voice/page_instruments';
import { speechWav } from '../fixtures/voice/speech_wav';

// Avatar Voice against the real local studio server: the fake microphone plays a spoken sentence,
// a scripted recogniser stands in for the platform's (headless Chromium has none that works), and
// the server speaks with espeak. With every vendor flag false the voice road is dictation, then
// speak text through the active voice.

const chromium = process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium';
const LINE = 'Hello from the Nuvora studio';
const WAV_HEAD = 'data:audio/wav;base64,UklGR';
const UNLOCK_CLIP_LENGTH = 86;

test.use({
  launchOptions: {
    executablePath: existsSync(chromium) ? chromium : undefined,
    args: [...chromiumArgs, `--use-file-for-fake-audio-capture=${speechWav()}`],
  },
});

async function openStudio(page: Page): Promise<void> {
  await page.addInitScript(installPageInstruments);
  await page.goto('/');
  // The server's session gives the token that every voice call needs.
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio?.state.accessToken ?? '')).not.toBe('');
}

const voiceBar = (page: Page) => page.getByRole('region', { name: 'Live associated avatar voice' });
const speechLog = (page: Page) => page.evaluate(() => window.scriptedSpeech.log.map((entry) => ({ ...entry })));
/** Plays of server speech (WAV data URLs longer than the silent unlock clip). */
const speechPlays = (page: Page) =>
  page.evaluate(([head, unlock]) => window.mediaPlays.filter((play) => play.head === head && play.length > unlock), [
    WAV_HEAD,
    UNLOCK_CLIP_LENGTH,
  ] as const);

test('a dictated line is spoken by the server and dictation pauses while it plays', async ({ page }) => {
  await openStudio(page);
  await voiceBar(page).getByRole('button', { name: 'Avatar Voice' }).click();
  await expect(page.locator('.toast-stack')).toContainText('Avatar Voice live: Adam');
  await expect(voiceBar(page).getByRole('button', { name: 'Stop Voice' })).toBeVisible();
  expect(await page.evaluate(() => window.scriptedSpeech.lang)).toBe('en-US');

  const reply = page.waitForResponse((response) => response.url().endsWith('/api/translate/speech'));
  expect(await page.evaluate((line) => window.scriptedSpeech.say(line), LINE)).toBe(true);
  const body = await (await reply).json();
  expect(body).toMatchObject({ audioMimeType: 'audio/wav', sourceText: LINE });
  expect(body.audioBase64.startsWith('UklGR')).toBe(true);

  // The WAV plays to its end on the shared voice element.
  await expect
    .poll(async () => (await speechPlays(page)).filter((play) => play.endedAt !== null).length, {
      timeout: 15_000,
    })
    .toBe(1);
  const [played] = await speechPlays(page);

  // Dictation stopped listening when playback began and listened again once it was over.
  await expect.poll(async () => (await speechLog(page)).at(-1)?.event).toBe('start');
  const log = await speechLog(page);
  const said = log.findIndex((entry) => entry.event === `result: ${LINE}`);
  const paused = log.findIndex((entry, index) => index > said && entry.event === 'stop');
  const resumed = log.findIndex((entry, index) => index > paused && entry.event === 'start');
  expect(said).toBeGreaterThanOrEqual(0);
  expect(log[paused].at).toBeLessThanOrEqual(played.startedAt + 50);
  expect(log[resumed].at).toBeGreaterThanOrEqual(played.endedAt!);
  // Nothing was heard while the studio's own voice played.
  expect(log.slice(paused + 1, resumed).map((entry) => entry.event)).toEqual([]);

  const state = await page.evaluate(() => {
    const { translationHistory, voiceBusy, voiceRunning } = window.nuvoraStudio!.state;
    return { lines: translationHistory.map((entry) => entry.sourceText), voiceBusy, voiceRunning };
  });
  expect(state).toEqual({ lines: [LINE], voiceBusy: false, voiceRunning: true });

  await voiceBar(page).getByRole('button', { name: 'Stop Voice' }).click();
  await expect(page.locator('.toast-stack')).toContainText('Avatar voice stopped');
  expect(await page.evaluate((line) => window.scriptedSpeech.say(line), LINE)).toBe(false);
});

test('the voice preview pill plays the persona voice from the server and reads Stop Voice meanwhile', async ({
  page,
}) => {
  await openStudio(page);
  const pill = voiceBar(page).getByRole('button', { name: /^Play · Adam$|^Stop Voice$/ });
  await expect(pill).toHaveText('Play · Adam');
  const reply = page.waitForResponse((response) => response.url().endsWith('/api/voices/preview'));
  await pill.click();
  const body = await (await reply).json();
  expect(body.audioMimeType).toBe('audio/wav');
  await expect(pill).toHaveText('Stop Voice');
  await expect.poll(async () => (await page.evaluate(() => window.mediaPlays.length)) > 0).toBe(true);
  expect(await page.evaluate(() => window.nuvoraStudio!.state.playingPreviewKey)).toBe('demo-anchor');
  // Back to its label once the clip has ended.
  await expect(pill).toHaveText('Play · Adam', { timeout: 15_000 });
  const plays = await page.evaluate(() => window.mediaPlays);
  expect(plays.at(-1)).toMatchObject({ head: WAV_HEAD });
  expect(plays.at(-1)!.endedAt).not.toBeNull();
});

test('the mic meter moves with the spoken microphone and rests at 0.08 once muted', async ({ page }) => {
  await openStudio(page);
  await page.evaluate(() => window.nuvoraStudio!.goLive());
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
  const meter = voiceBar(page).getByRole('meter', { name: 'Live voice level' });

  // Sample the stage meter while the sentence plays into the microphone. The fake microphone loops
  // about 6.5 s of audio with 3.5 s of silence in it, so sampling runs for up to one and a half loops
  // and stops as soon as it has seen speech move the meter.
  const peaks: number[] = [];
  for (let i = 0; i < 100; i++) {
    peaks.push(Number(await meter.getAttribute('aria-valuenow')));
    if (Math.max(...peaks) > 0.3 && new Set(peaks).size > 5) break;
    await page.waitForTimeout(100);
  }
  expect(Math.max(...peaks)).toBeGreaterThan(0.3);
  expect(new Set(peaks).size).toBeGreaterThan(5);

  await page.evaluate(() => window.nuvoraStudio!.toggleMic());
  await expect
    .poll(() => page.evaluate(() => window.nuvoraStudio!.state.micLevels.every((level) => level === 0.08)), {
      timeout: 5_000,
    })
    .toBe(true);
  await expect(meter).toHaveAttribute('aria-valuenow', '0.08');
  expect(await page.evaluate(() => window.nuvoraStudio!.state.voiceRunning)).toBe(false);
});
