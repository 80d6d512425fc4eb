import { existsSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { chromiumArgs } from '../support/chromium_args.mjs';
import { PERSON_POINTS, WALL, WALL_POINTS, personCameraFile } from '../support/person_camera.mjs';

// Virtual backgrounds in Demo Preview with a camera that films a person in front of a plain green
// wall: a scene, then an uploaded picture replace the wall while the person stays, and "Off"
// brings the wall back.

const camera = personCameraFile();
const chromium = process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium';
test.use({
  launchOptions: {
    executablePath: existsSync(chromium) ? chromium : undefined,
    args: [...chromiumArgs, `--use-file-for-fake-video-capture=${camera}`],
  },
});

const SESSION_URL = 'http://127.0.0.1:8787/api/session';
type Rgb = number[];

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });
const toast = (page: Page, text: string) => page.locator('.toast-stack .toast', { hasText: text });
const bar = (page: Page) => page.getByRole('toolbar', { name: 'Quick live effects and virtual background' });
const switcher = (page: Page) => page.getByRole('region', { name: 'Virtual background categories' });

/** The stage's live picture at the given points. */
function stagePixels(page: Page, points: [number, number][]): Promise<Rgb[]> {
  return page.locator('video[data-stream="ai"]').evaluate((video: HTMLVideoElement, at) => {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(video, 0, 0);
    return at.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]);
  }, points);
}

/** A picture's own pixels at the points, cover-fitted to 1280×720 as the stage places it. */
function picturePixels(page: Page, source: string, points: [number, number][]): Promise<Rgb[]> {
  return page.evaluate(
    async ({ source, points }) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = 1280;
      canvas.height = 720;
      const ctx = canvas.getContext('2d')!;
      const scale = Math.max(1280 / image.naturalWidth, 720 / image.naturalHeight);
      const w = image.naturalWidth * scale;
      const h = image.naturalHeight * scale;
      ctx.drawImage(image, (1280 - w) / 2, (720 - h) / 2, w, h);
      return points.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    },
    { source, points },
  );
}

const distance = (a: Rgb, b: Rgb) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
/** Whether each stage pixel is nearer its picture pixel than the green wall. */
const showsPicture = (stage: Rgb[], picture: Rgb[]) =>
  stage.every((pixel, i) => distance(pixel, picture[i]) + 30 < distance(pixel, WALL.rgb));
const showsWall = (stage: Rgb[]) => stage.every((pixel) => distance(pixel, WALL.rgb) < 40);

async function openLive(page: Page): Promise<void> {
  await page.route(SESSION_URL, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify({ accessToken: 'tok-demo', providers: {} }),
    }),
  );
  await page.goto('/');
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(page.getByRole('banner').getByRole('status')).toHaveText('Demo Preview');
  await expect.poll(() => stagePixels(page, WALL_POINTS).then(showsWall), { timeout: 10_000 }).toBe(true);
}

test('a scene and an uploaded picture replace the wall behind the person; Off brings it back', async ({ page }) => {
  await openLive(page);
  const person = await stagePixels(page, PERSON_POINTS);

  await bar(page).getByRole('button', { name: 'Background: Off' }).click();
  await switcher(page).getByRole('button', { name: 'Luxury' }).click();
  await switcher(page).getByRole('button', { name: 'Luxury Penthouse' }).click();
  await expect(toast(page, 'Background active: Luxury Penthouse')).toBeVisible();
  const scene = await picturePixels(page, '/scenes/bg-penthouse.jpg', WALL_POINTS);
  await expect
    .poll(() => stagePixels(page, WALL_POINTS).then((s) => showsPicture(s, scene)), { timeout: 20_000 })
    .toBe(true);
  const kept = await stagePixels(page, PERSON_POINTS);
  kept.forEach((pixel, i) => expect(distance(pixel, person[i])).toBeLessThan(24));
  await page.locator('.stage-frame').screenshot({ path: test.info().outputPath('scene.png') });

  // A plain violet room photo, made here.
  const upload = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 360;
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = '#7A3CC8';
    ctx.fillRect(0, 0, 640, 360);
    return canvas.toDataURL('image/png');
  });
  await page.getByLabel('Room photo file').setInputFiles({
    name: 'violet-room.png',
    mimeType: 'image/png',
    buffer: Buffer.from(upload.split(',')[1], 'base64'),
  });
  await expect(toast(page, 'Background active: violet-room.pn')).toBeVisible();
  const violet = WALL_POINTS.map(() => [122, 60, 200]);
  await expect
    .poll(() => stagePixels(page, WALL_POINTS).then((s) => showsPicture(s, violet)), { timeout: 10_000 })
    .toBe(true);
  const stillKept = await stagePixels(page, PERSON_POINTS);
  stillKept.forEach((pixel, i) => expect(distance(pixel, person[i])).toBeLessThan(24));
  await page.locator('.stage-frame').screenshot({ path: test.info().outputPath('custom.png') });

  await switcher(page).getByRole('button', { name: 'Off (Real Room)' }).click();
  await expect(toast(page, 'Real room background restored')).toBeVisible();
  await expect.poll(() => stagePixels(page, WALL_POINTS).then(showsWall), { timeout: 10_000 }).toBe(true);
});
