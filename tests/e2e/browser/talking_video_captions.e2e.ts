import { expect, test, type Page } from '@playwright/test';
import { readFile } from 'node:fs/promises';
import { readWebm } from '../fixtures/talking_video/webm_file';

// Burned captions of a long script, read back from the saved clip's decoded frames: every line
// stays inside the caption box, and the caption keeps following the speech to the last frame. The
// portrait is a plain dark picture, so any near-white pixel is caption text.

// 360 characters, the lip-sync limit: about 20 s of local speech.
const SCRIPT = Array.from({ length: 9 }, (_, i) => `Part ${i + 1} of this long studio script keeps talking here, and`)
  .join(' ')
  .slice(0, 360);

// The caption box of the 1280×720 preview: 880 px wide, centred; three lines make it 128 px high.
const BOX = { left: 200, right: 1080, top: 720 - 82 - 128, bottom: 720 - 82 };

interface CaptionRead {
  /** Near-white pixels inside the box. */
  inside: number;
  /** Near-white pixels in the box's rows but left or right of it. */
  outside: number;
  /** A coarse print of the text inside the box, to tell one caption from the next. */
  print: string;
}

async function readCaptions(page: Page, bytes: Buffer, times: number[]): Promise<CaptionRead[]> {
  return page.evaluate(
    async ({ base64, times, box }) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const video = document.createElement('video');
      video.muted = true;
      video.src = URL.createObjectURL(new Blob([data], { type: 'video/webm' }));
      await new Promise((resolve, reject) => {
        video.onloadeddata = resolve;
        video.onerror = () => reject(new Error('the clip does not decode'));
      });
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
      const reads = [];
      for (const at of times) {
        video.currentTime = at;
        await new Promise((resolve) => (video.onseeked = resolve));
        ctx.drawImage(video, 0, 0);
        const rows = ctx.getImageData(0, box.top, canvas.width, box.bottom - box.top);
        let inside = 0;
        let outside = 0;
        const cells = new Array<number>(44 * 4).fill(0);
        for (let y = 0; y < rows.height; y += 1) {
          for (let x = 0; x < rows.width; x += 1) {
            const i = (y * rows.width + x) * 4;
            const bright = rows.data[i] > 200 && rows.data[i + 1] > 200 && rows.data[i + 2] > 200;
            if (!bright) continue;
            if (x < box.left || x >= box.right) outside += 1;
            else {
              inside += 1;
              cells[Math.min(3, Math.floor((y / rows.height) * 4)) * 44 + Math.floor((x - box.left) / 20)] += 1;
            }
          }
        }
        reads.push({ inside, outside, print: cells.map((n) => (n > 8 ? '#' : '.')).join('') });
      }
      return reads;
    },
    { base64: bytes.toString('base64'), times, box: BOX },
  );
}

test('captions of a 20 s clip stay inside their box and follow the speech to the end', async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto('/');
  await expect
    .poll(() => page.evaluate(() => window.nuvoraStudio?.state.accessToken ?? ''), { timeout: 15_000 })
    .not.toBe('');
  await page.getByRole('tab', { name: 'Image to Video' }).click();
  const portrait = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 480;
    canvas.height = 640;
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = '#2a2d36';
    ctx.fillRect(0, 0, 480, 640);
    return canvas.toDataURL('image/png').split(',')[1];
  });
  await page
    .locator('.tv-controls input[type="file"][accept^="image/"]')
    .setInputFiles({ name: 'dark.png', mimeType: 'image/png', buffer: Buffer.from(portrait, 'base64') });
  await expect(page.locator('.toast-stack')).toContainText('Portrait loaded: dark.png');
  await page.getByRole('textbox', { name: 'Script' }).fill(SCRIPT);
  await page.getByRole('button', { name: /^Generate / }).click();
  await expect(page.locator('.toast-stack')).toContainText('Studio preview clip generated', { timeout: 90_000 });

  const downloading = page.waitForEvent('download');
  await page.getByRole('link', { name: 'Download .webm' }).click();
  const bytes = await readFile(await (await downloading).path());
  const { durationSec } = await readWebm(bytes);
  expect(durationSec).toBeGreaterThan(15);

  const times = [0.35, 0.5, 0.65, 0.8, 0.9].map((share) => share * durationSec).concat(durationSec - 0.15);
  const reads = await readCaptions(page, bytes, times);
  reads.forEach((read, i) => {
    expect(read.inside, `caption text at ${times[i].toFixed(1)} s`).toBeGreaterThan(400);
    expect(read.outside, `text outside the box at ${times[i].toFixed(1)} s`).toBe(0);
  });
  // Each later frame shows a caption that the one before did not: it never freezes.
  for (let i = 1; i < reads.length; i += 1) {
    expect(reads[i].print, `caption at ${times[i].toFixed(1)} s differs from the one before`).not.toBe(
      reads[i - 1].print,
    );
  }
});
