import { expect, test, type Page } from '@playwright/test';

// Files that are not pictures, at each place the studio takes one: the inspector's avatar chooser,
// the background switcher's room photo and the talking-video portrait. The file choosers offer
// "All files", so each gets a text file and a damaged PNG; neither may be stored or shown.

const toasts = (page: Page) => page.locator('.toast-stack .toast');

/** A real PNG drawn by the page, and the same PNG with its pixel data scrambled. */
async function pngs(page: Page): Promise<{ good: Buffer; damaged: Buffer }> {
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 64;
    const ctx = canvas.getContext('2d')!;
    for (let x = 0; x < 64; x += 1) {
      ctx.fillStyle = `hsl(${x * 5}, 70%, 50%)`;
      ctx.fillRect(x, 0, 1, 64);
    }
    return canvas.toDataURL('image/png').split(',')[1];
  });
  const good = Buffer.from(base64, 'base64');
  const damaged = Buffer.from(good);
  // The signature and header stay; the compressed pixels do not.
  for (let i = 60; i < damaged.length - 20; i += 1) damaged[i] ^= 0x5a;
  return { good, damaged };
}

async function openStudio(page: Page): Promise<void> {
  await page.goto('/');
  await expect(page.getByRole('complementary', { name: 'Studio Inspector' })).toBeVisible();
}

interface Place {
  name: string;
  open: (page: Page) => Promise<void>;
  input: (page: Page) => ReturnType<Page['locator']>;
  /** What the studio holds from this place. */
  stored: (page: Page) => Promise<number>;
}

const PLACES: Place[] = [
  {
    name: 'uploaded avatars',
    open: openStudio,
    input: (page) => page.getByLabel('Choose avatar photos'),
    stored: (page) => page.evaluate(() => window.nuvoraStudio!.state.uploadedAvatars.length),
  },
  {
    name: 'room photos',
    open: async (page) => {
      await openStudio(page);
      await page.getByRole('button', { name: 'Background: Off' }).click();
      await expect(page.getByRole('region', { name: 'Virtual background categories' })).toBeVisible();
    },
    input: (page) => page.getByLabel('Room photo file'),
    stored: (page) => page.evaluate(() => (window.nuvoraStudio!.state.customBackground ? 1 : 0)),
  },
  {
    name: 'talking-video portraits',
    open: async (page) => {
      await openStudio(page);
      await page.getByRole('tab', { name: 'Image to Video' }).click();
      await expect(page.getByRole('complementary', { name: 'Image to Video Pro Controls' })).toBeVisible();
    },
    input: (page) => page.locator('.tv-controls input[type="file"][accept^="image/"]'),
    stored: async (page) => page.getByRole('img', { name: 'Uploaded portrait' }).count(),
  },
];

for (const place of PLACES) {
  test(`${place.name} refuse a text file and a damaged PNG, and take a real one`, async ({ page }) => {
    await place.open(page);
    const { good, damaged } = await pngs(page);
    const refused = [
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('a shopping list, not a picture\n') },
      { name: 'damaged.png', mimeType: 'image/png', buffer: damaged },
    ];
    for (const file of refused) {
      await place.input(page).setInputFiles(file);
      await expect(toasts(page).filter({ hasText: `${file.name} is not a picture Nuvora can read.` })).toHaveAttribute(
        'data-tone',
        'error',
      );
      expect(await place.stored(page), `${file.name} is not stored`).toBe(0);
    }
    expect(await page.evaluate(() => localStorage.getItem('nuvora.uploaded_avatars.v1'))).toBeNull();
    await expect(toasts(page).filter({ hasText: /success|loaded|active/i })).toHaveCount(0);

    await place.input(page).setInputFiles({ name: 'real.png', mimeType: 'image/png', buffer: good });
    await expect.poll(() => place.stored(page)).toBe(1);
  });
}

test('a stored avatar that no longer decodes is dropped at start with one info toast', async ({ page }) => {
  await page.goto('/');
  const { good, damaged } = await pngs(page);
  const record = (id: string, bytes: Buffer) => ({
    id,
    name: `${id}.png`,
    dataUrl: `data:image/png;base64,${bytes.toString('base64')}`,
    voiceGender: 'female',
    cartesiaVoiceId: '',
    elevenVoiceId: '',
    voiceLabel: '',
    voiceRegion: '',
  });
  const list = JSON.stringify([record('kept', good), record('damaged', damaged)]);
  await page.evaluate((list) => localStorage.setItem('nuvora.uploaded_avatars.v1', list), list);
  await page.reload();

  await expect(page.getByRole('region', { name: 'Your Uploaded Avatars (1)' })).toBeVisible();
  await expect(page.getByRole('button', { name: /^kept\.png/ })).toBeVisible();
  await expect(page.getByRole('button', { name: /^damaged\.png/ })).toHaveCount(0);
  await expect(toasts(page)).toHaveText(['One saved avatar no longer opens as a picture and was removed.']);
  await expect(toasts(page)).toHaveAttribute('data-tone', 'info');
  const stored = await page.evaluate(
    () => JSON.parse(localStorage.getItem('nuvora.uploaded_avatars.v1')!) as { id: string }[],
  );
  expect(stored.map((avatar) => avatar.id)).toEqual(['kept']);
});
