import { expect, test, type Page } from '@playwright/test';
import { readFile } from 'node:fs/promises';
import { readWebm, wavSeconds } from '../fixtures/talking_video/webm_file';

// The "Image to Video" workspace against the real local studio server: the server speaks the script
// (studio-preview), the studio renders its own 720p clip, plays it and saves it. A cloud reply is
// answered inside the test.

const GENERATE_URL = 'http://127.0.0.1:8787/api/talking-video/generate';
const SCRIPT = 'Hello from the Nuvora studio, this portrait speaks its own words.';

async function openTalkingVideo(page: Page): Promise<void> {
  await page.goto('/');
  // The session comes with the first page load, which a two-core machine takes a while over.
  await expect
    .poll(() => page.evaluate(() => window.nuvoraStudio?.state.accessToken ?? ''), { timeout: 15_000 })
    .not.toBe('');
  await page.getByRole('tab', { name: 'Image to Video' }).click();
  await expect(page.getByRole('complementary', { name: 'Image to Video Pro Controls' })).toBeVisible();
}

async function pickMarcus(page: Page): Promise<void> {
  await page.getByTitle('Use Marcus (American · Real)').click();
  await expect(page.locator('.toast-stack')).toContainText('Loaded Marcus portrait & paired voice');
}

const generateButton = (page: Page) => page.getByRole('button', { name: /^Generate / });
const player = (page: Page) => page.getByRole('region', { name: 'Generated Video Player' });

/** Near-white pixels (the caption text's colour) in the caption line of a frame of the clip at `at` s. */
async function captionPixels(page: Page, bytes: Buffer, at: number): Promise<{ text: number; above: number }> {
  return page.evaluate(
    async ({ base64, at }) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const video = document.createElement('video');
      video.muted = true;
      video.src = URL.createObjectURL(new Blob([data], { type: 'video/webm' }));
      await new Promise((resolve, reject) => {
        video.onloadeddata = resolve;
        video.onerror = () => reject(new Error('the clip does not decode'));
      });
      video.currentTime = at;
      await new Promise((resolve) => (video.onseeked = resolve));
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(video, 0, 0);
      // One caption line: the box is 60 px high with its top 82 px above that, the text at top + 28.
      const count = (top: number) => {
        const pixels = ctx.getImageData(200, top, 880, 24).data;
        let bright = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          if (pixels[i] > 215 && pixels[i + 1] > 215 && pixels[i + 2] > 215) bright += 1;
        }
        return bright;
      };
      return { text: count(720 - 82 - 60 + 16), above: count(720 - 82 - 60 - 120) };
    },
    { base64: bytes.toString('base64'), at },
  );
}

// The faster renderer where the browser has WebCodecs encoders, and the real-time recorder that the
// studio falls back to without them (picked here through the automation setting).
for (const renderer of ['fast', 'realtime'] as const) {
  test(`a quick portrait becomes a studio preview clip that plays and downloads as a 720p WebM (${renderer} renderer)`, async ({
    page,
  }) => {
    await page.addInitScript((path) => {
      window.nuvoraPreviewPath = path;
    }, renderer);
    await openTalkingVideo(page);
    await pickMarcus(page);
    await page.getByRole('textbox', { name: 'Script' }).fill(SCRIPT);

    const reply = page.waitForResponse(GENERATE_URL);
    await generateButton(page).click();
    const body = (await (await reply).json()) as Record<string, string>;
    expect(body).toMatchObject({ mode: 'studio-preview', spokenText: SCRIPT, audioMimeType: 'audio/wav' });
    const speechSec = wavSeconds(Buffer.from(body.audioBase64, 'base64'));

    await expect(page.locator('.toast-stack')).toContainText(
      'Studio preview clip generated — ready to play or download.',
      { timeout: 30_000 },
    );
    await expect(player(page).locator('.tv-tag.left')).toHaveText('Studio Preview Render');
    // The clip plays in the player.
    await expect
      .poll(() =>
        page.evaluate(() => {
          const video = document.querySelector<HTMLVideoElement>('.tv-video');
          return video && !video.paused && video.currentTime > 0.2 ? video.videoWidth : 0;
        }),
      )
      .toBe(1280);
    await expect(page.getByText('Session Generations (1)')).toBeVisible();

    const downloading = page.waitForEvent('download');
    await player(page).getByRole('link', { name: 'Download .webm' }).click();
    const download = await downloading;
    expect(download.suggestedFilename()).toMatch(/^nuvorahq-clip-\d{13}\.webm$/);
    const bytes = await readFile(await download.path());
    const file = await readWebm(bytes);
    expect(file.format).toBe('WebM');
    expect(file.video).toMatchObject({ width: 1280, height: 720 });
    expect(file.audio).not.toBeNull();
    expect(Math.abs(file.durationSec - (speechSec + 0.4))).toBeLessThanOrEqual(0.2);

    // Frames from the start, the middle and the end all decode, and in each the caption line is lit
    // by its text while the picture above it is not.
    for (const at of [0.3, file.durationSec / 2, file.durationSec - 0.15]) {
      const pixels = await captionPixels(page, bytes, at);
      expect(pixels.text, `caption pixels at ${at} s`).toBeGreaterThan(150);
      expect(pixels.above, `bright pixels above the caption at ${at} s`).toBeLessThan(pixels.text / 10);
    }
    const render = await page.evaluate(() => {
      const entry = performance.getEntriesByName('nuvora:preview-render').at(-1) as PerformanceMeasure;
      return (entry.detail as { path: string }).path;
    });
    expect(render).toBe(renderer);
  });
}

test('Cancel stops a running preview render and adds nothing', async ({ page }) => {
  await openTalkingVideo(page);
  await pickMarcus(page);
  // A long script, so that the render is still running when Cancel is pressed.
  await page.getByRole('textbox', { name: 'Script' }).fill(`${SCRIPT} `.repeat(5).trim().slice(0, 360));
  await generateButton(page).click();
  const progress = page.getByRole('progressbar', { name: 'Preview render progress' });
  await expect(progress).toBeVisible({ timeout: 15_000 });
  await expect(page.locator('.tv-progress-text')).toHaveText(/^\d{1,3}%$/);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('.toast-stack')).toContainText('Preview render cancelled — nothing was added.');
  await expect(progress).toHaveCount(0);
  await expect(generateButton(page)).toBeEnabled();
  await expect(page.getByText(/Session Generations/)).toHaveCount(0);
  await expect(player(page).locator('video')).toHaveCount(0);
  expect(await page.evaluate(() => performance.getEntriesByName('nuvora:preview-render').length)).toBe(0);
});

test('a cloud-fal reply puts the cloud clip in the player with its model tag', async ({ page }) => {
  const cloudUrl = 'https://v3.fal.media/files/clip/talking.mp4';
  const sent: Record<string, unknown>[] = [];
  await page.route(GENERATE_URL, async (route) => {
    sent.push(route.request().postDataJSON() as Record<string, unknown>);
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify({
        mode: 'cloud-fal',
        videoUrl: cloudUrl,
        model: 'fal-ai/bytedance/omnihuman/v1.5',
        sourceText: 'Hola',
        spokenText: 'Hola desde el estudio',
        voiceProvider: 'cartesia',
        durationSec: 6,
        audioBase64: 'SUQz',
      }),
    });
  });
  await openTalkingVideo(page);
  // The cloud's video: a short clip recorded in the page, served from the cloud address.
  const clip = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 180;
    const ctx = canvas.getContext('2d')!;
    const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm' });
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((resolve) => (recorder.onstop = resolve));
    recorder.start(100);
    for (let i = 0; i < 15; i += 1) {
      ctx.fillStyle = `hsl(${i * 20}, 70%, 50%)`;
      ctx.fillRect(0, 0, 320, 180);
      await new Promise((resolve) => setTimeout(resolve, 40));
    }
    recorder.stop();
    await stopped;
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  await page.route(cloudUrl, (route) =>
    route.fulfill({ status: 200, contentType: 'video/webm', body: Buffer.from(clip, 'base64') }),
  );
  await pickMarcus(page);
  await page.getByRole('checkbox', { name: 'Translate script before speaking' }).check();
  await generateButton(page).click();
  await expect(page.locator('.toast-stack')).toContainText('Video generated with OmniHuman v1.5!');

  expect(sent).toHaveLength(1);
  expect(sent[0]).toMatchObject({ translateFirst: true, sourceLang: 'English', targetLang: 'Spanish' });
  await expect(player(page).locator('.tv-tag.left')).toHaveText('fal-ai/bytedance/omnihuman/v1.5');
  await expect(player(page).locator('.tv-tag.right')).toHaveText('cartesia');
  await expect(player(page)).toContainText('Translated to Spanish · 6.0s');
  await expect(player(page)).toContainText('Hola desde el estudio');
  await expect
    .poll(() => page.evaluate(() => document.querySelector<HTMLVideoElement>('.tv-video')?.readyState ?? 0))
    .toBeGreaterThanOrEqual(1);
  expect(await page.evaluate(() => document.querySelector<HTMLVideoElement>('.tv-video')?.src)).toBe(cloudUrl);
  const link = player(page).getByRole('link', { name: 'Download .mp4' });
  await expect(link).toHaveAttribute('href', cloudUrl);
  await expect(link).toHaveAttribute('download', /^nuvorahq-clip-\d{13}\.mp4$/);
  // This reply offered no copy of the clip to save, so Download says why instead of leaving the page.
  await link.click();
  await expect(page.locator('.toast-stack')).toContainText(
    'Could not download the clip: the studio server did not offer this clip for download.',
  );
  expect(page.url()).not.toBe(cloudUrl);
});

test('the controls column is 390 px beside the player, and above it at 960 px or less', async ({ page }) => {
  const boxes = async () => {
    const controls = (await page.getByRole('complementary', { name: 'Image to Video Pro Controls' }).boundingBox())!;
    const video = (await player(page).boundingBox())!;
    return { controls, video };
  };
  await page.setViewportSize({ width: 1340, height: 840 });
  await openTalkingVideo(page);
  let { controls, video } = await boxes();
  expect(controls.width).toBe(390);
  expect(video.x).toBeGreaterThanOrEqual(controls.x + controls.width);
  expect(Math.abs(video.y - controls.y)).toBeLessThan(1);

  await page.setViewportSize({ width: 960, height: 840 });
  ({ controls, video } = await boxes());
  expect(controls.width).toBe(960);
  expect(video.y).toBeGreaterThanOrEqual(controls.y + controls.height);
});
