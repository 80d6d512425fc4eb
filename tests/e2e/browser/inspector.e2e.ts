import { expect, test, type Page } from '@playwright/test';

// The inspector against the built studio and the real local studio server: portraits uploaded by
// the chooser and by drop, reordered, used while live in Demo Preview, deleted, and remembered
// across a reload; then the settings drawer's connection check.

type Rgb = [number, number, number];

const RED: Rgb = [255, 0, 0];
const BLUE: Rgb = [0, 0, 255];
const GREEN: Rgb = [0, 200, 0];

/** A 64×64 PNG of one colour, drawn by the page itself. */
async function solidPng(page: Page, [r, g, b]: Rgb): Promise<Buffer> {
  const base64 = await page.evaluate(
    ({ r, g, b }) => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = `rgb(${r}, ${g}, ${b})`;
      ctx.fillRect(0, 0, 64, 64);
      return canvas.toDataURL('image/png').split(',')[1];
    },
    { r, g, b },
  );
  return Buffer.from(base64, 'base64');
}

/** Drops files on an element the way a desktop drag does: enter, over, drop with a DataTransfer. */
async function dropFiles(page: Page, selector: string, files: { name: string; type: string; base64: string }[]) {
  await page.evaluate(
    ({ selector, files }) => {
      const target = document.querySelector(selector)!;
      const transfer = new DataTransfer();
      for (const file of files) {
        const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], file.name, { type: file.type }));
      }
      for (const type of ['dragenter', 'dragover', 'drop'])
        target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    { selector, files },
  );
}

/**
 * The colour at the middle of the demo stage's corner portrait tile (96 px, 20 px from the
 * bottom-right corner of the 1280×720 output), read from the live output stream itself.
 */
async function tileColour(page: Page): Promise<Rgb> {
  return page.evaluate(async () => {
    const stream = window.nuvoraStudio!.state.aiStream!;
    const probe = window as unknown as { tileProbe?: HTMLVideoElement };
    if (!probe.tileProbe || probe.tileProbe.srcObject !== stream) {
      const video = document.createElement('video');
      video.muted = true;
      video.srcObject = stream;
      await video.play();
      probe.tileProbe = video;
    }
    const video = probe.tileProbe;
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(video, 0, 0);
    const x = Math.round((canvas.width * (1280 - 68)) / 1280);
    const y = Math.round((canvas.height * (720 - 68)) / 720);
    const [r, g, b] = ctx.getImageData(x, y, 1, 1).data;
    return [r, g, b] as Rgb;
  });
}

const isRed = ([r, g, b]: Rgb) => r > 120 && r > 3 * g && r > 3 * b;

const uploadedNames = (page: Page) =>
  page
    .getByRole('region', { name: /^Your Uploaded Avatars/ })
    .locator('.avatar-tile img')
    .evaluateAll((images) => images.map((image) => image.getAttribute('alt')));

const toast = (page: Page, text: string) => page.locator('.toast-stack .toast', { hasText: text });

test('uploaded portraits: chooser and drop, reorder, live swap, delete and reload', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('complementary', { name: 'Studio Inspector' })).toBeVisible();
  await expect(page.getByRole('region', { name: 'Your Uploaded Avatars (0)' })).toBeVisible();

  // Two by the chooser in one pick, then one by drop together with a PDF that is left out.
  await page.getByLabel('Choose avatar photos').setInputFiles([
    { name: 'red.png', mimeType: 'image/png', buffer: await solidPng(page, RED) },
    { name: 'blue.png', mimeType: 'image/png', buffer: await solidPng(page, BLUE) },
  ]);
  await expect(page.getByRole('region', { name: 'Your Uploaded Avatars (2)' })).toBeVisible();
  await dropFiles(page, '[data-testid="uploaded-avatar-grid"]', [
    { name: 'notes.pdf', type: 'application/pdf', base64: Buffer.from('%PDF-1.4\n').toString('base64') },
    { name: 'green.png', type: 'image/png', base64: (await solidPng(page, GREEN)).toString('base64') },
  ]);
  await expect(page.getByRole('region', { name: 'Your Uploaded Avatars (3)' })).toBeVisible();
  expect(await uploadedNames(page)).toEqual(['green.png', 'blue.png', 'red.png']);

  // Reorder: green one place right, then red one place left.
  await page.getByRole('button', { name: 'Move avatar right' }).first().click();
  expect(await uploadedNames(page)).toEqual(['blue.png', 'green.png', 'red.png']);
  await page.getByRole('button', { name: 'Move avatar left' }).last().click();
  expect(await uploadedNames(page)).toEqual(['blue.png', 'red.png', 'green.png']);
  await expect(page.getByRole('button', { name: 'Move avatar left' }).first()).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Move avatar right' }).last()).toBeDisabled();

  // Live in Demo Preview with the first persona, then the red upload.
  await page.evaluate(() => window.nuvoraStudio!.goLive());
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
  await expect.poll(async () => (await tileColour(page)).join(','), { timeout: 10_000 }).not.toBe('0,0,0');
  expect(isRed(await tileColour(page))).toBe(false);
  await page.getByRole('button', { name: /^red\.png/ }).click();
  await expect(toast(page, 'Active avatar: red.png')).toBeVisible();
  await expect(page.getByRole('button', { name: /^red\.png/ })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.getByRole('button', { name: /^Marcus/ })).toHaveAttribute('aria-pressed', 'false');
  await expect.poll(async () => isRed(await tileColour(page)), { timeout: 10_000 }).toBe(true);

  // Deleting the upload in use brings back the first persona.
  await page.getByRole('button', { name: 'Delete uploaded avatar' }).nth(1).click();
  await expect(toast(page, 'Removed uploaded avatar')).toBeVisible();
  await expect(page.getByRole('button', { name: /^Marcus/ })).toHaveAttribute('aria-pressed', 'true');
  expect(await uploadedNames(page)).toEqual(['blue.png', 'green.png']);
  await expect.poll(async () => isRed(await tileColour(page)), { timeout: 10_000 }).toBe(false);

  await page.reload();
  await expect(page.getByRole('region', { name: 'Your Uploaded Avatars (2)' })).toBeVisible();
  expect(await uploadedNames(page)).toEqual(['blue.png', 'green.png']);
  const pictures = await page
    .locator('.avatar-tile img')
    .evaluateAll((images) => images.map((image) => image.getAttribute('src')?.slice(0, 22)));
  expect(pictures).toEqual(['data:image/png;base64,', 'data:image/png;base64,']);
});

test('the settings drawer checks the studio server and starts afresh on every opening', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: 'Open settings' }).click();
  const drawer = page.getByRole('dialog', { name: 'Studio preferences' });
  await expect(drawer).toBeVisible();
  await expect(drawer.locator('.status-chip')).toHaveCount(4);
  await drawer.getByRole('button', { name: 'Check Service Connection' }).click();
  await expect(drawer.getByRole('status')).toHaveText('Connected to Nuvo Cloud · 127.0.0.1:8787');
  await drawer.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.getByRole('button', { name: 'Open settings' }).click();
  await expect(drawer.getByRole('button', { name: 'Check Service Connection' })).toBeVisible();
  await expect(drawer.getByRole('status')).toHaveCount(0);
  await drawer.getByRole('button', { name: 'Save Preferences' }).click();
  await expect(toast(page, 'Preferences saved')).toBeVisible();
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test('the drawer edits the service address: refused until it is an http(s) URL, probed and saved', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: 'Open settings' }).click();
  const drawer = page.getByRole('dialog', { name: 'Studio preferences' });
  const address = drawer.getByRole('textbox', { name: 'Service address' });
  await expect(address).toHaveValue('http://127.0.0.1:8787');
  await address.fill('127.0.0.1:8799');
  await expect(drawer.getByText('Enter the service address as an http:// or https:// URL')).toBeVisible();
  await expect(drawer.getByRole('button', { name: 'Save Preferences' })).toBeDisabled();
  // Nothing listens on this port: the result names the address that was tried.
  await address.fill('http://127.0.0.1:8799/');
  await drawer.getByRole('button', { name: 'Check Service Connection' }).click();
  await expect(drawer.getByRole('status')).toHaveText('Server unreachable · 127.0.0.1:8799');
  await drawer.getByRole('button', { name: 'Save Preferences' }).click();
  await expect(page.locator('.toast-success')).toHaveText('Preferences saved');
  expect(await page.evaluate(() => window.nuvoraStudio?.state.settings.vpsUrl)).toBe('http://127.0.0.1:8799/');
  await page.getByRole('button', { name: 'Open settings' }).click();
  await expect(address).toHaveValue('http://127.0.0.1:8799/');
});
