import { expect, test, type Page } from '@playwright/test';

// The talking-video workspace at the window sizes users have: Generate, and Cancel with the
// progress during a render, are on screen and take the click at their centre; no toast lies over
// them.

const SIZES = [
  { width: 960, height: 640 },
  { width: 1340, height: 840 },
  { width: 1920, height: 1080 },
];

const LONG_SCRIPT = 'Hello from the Nuvora studio, this portrait speaks its own words. '.repeat(6).slice(0, 360);

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The control's box, whether it lies inside the window, and whether a click at its centre reaches it. */
async function onScreen(page: Page, selector: string): Promise<{ box: Box; inside: boolean; hit: boolean }> {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector)!;
    const { x, y, width, height } = element.getBoundingClientRect();
    const inside = x >= 0 && y >= 0 && x + width <= innerWidth && y + height <= innerHeight && width > 0;
    const target = document.elementFromPoint(x + width / 2, y + height / 2);
    return { box: { x, y, width, height }, inside, hit: target !== null && element.contains(target) };
  }, selector);
}

async function toastsClearOf(page: Page, selector: string): Promise<boolean> {
  return page.evaluate((selector) => {
    const bar = document.querySelector(selector)!.getBoundingClientRect();
    return [...document.querySelectorAll('.toast-stack .toast')].every((toast) => {
      const box = toast.getBoundingClientRect();
      return box.right <= bar.left || box.left >= bar.right || box.bottom <= bar.top || box.top >= bar.bottom;
    });
  }, selector);
}

const GENERATE = '.tv-generate-button';
const CANCEL = '.tv-progress button';

for (const size of SIZES) {
  test(`Generate and Cancel stay on screen and clear of toasts at ${size.width}×${size.height}`, async ({ page }) => {
    await page.addInitScript(() => {
      // The real-time recorder, so that the render lasts long enough to be cancelled by hand.
      window.nuvoraPreviewPath = 'realtime';
    });
    await page.setViewportSize(size);
    await page.goto('/');
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio?.state.accessToken ?? ''), { timeout: 15_000 })
      .not.toBe('');
    await page.getByRole('tab', { name: 'Image to Video' }).click();
    await page.getByTitle('Use Marcus (American · Real)').click();
    await expect(page.locator('.toast-stack')).toContainText('Loaded Marcus portrait & paired voice');
    await page.getByRole('textbox', { name: 'Script' }).fill(LONG_SCRIPT);

    const generate = await onScreen(page, GENERATE);
    expect(generate, 'Generate').toMatchObject({ inside: true, hit: true });
    expect(await toastsClearOf(page, '.tv-generate')).toBe(true);
    await page.screenshot({ path: test.info().outputPath(`generate-${size.width}x${size.height}.png`) });

    await page.mouse.click(generate.box.x + generate.box.width / 2, generate.box.y + generate.box.height / 2);
    await expect(page.getByRole('progressbar', { name: 'Preview render progress' })).toBeVisible({ timeout: 20_000 });
    const cancel = await onScreen(page, CANCEL);
    expect(cancel, 'Cancel').toMatchObject({ inside: true, hit: true });
    expect(await onScreen(page, GENERATE)).toMatchObject({ inside: true });
    await page.screenshot({ path: test.info().outputPath(`cancel-${size.width}x${size.height}.png`) });

    await page.mouse.click(cancel.box.x + cancel.box.width / 2, cancel.box.y + cancel.box.height / 2);
    await expect(page.locator('.toast-stack')).toContainText('Preview render cancelled — nothing was added.');
    // With the cancel toast up, Generate still takes the click at its centre.
    await expect(page.locator(GENERATE)).toBeEnabled();
    expect(await onScreen(page, GENERATE)).toMatchObject({ inside: true, hit: true });
    expect(await toastsClearOf(page, '.tv-generate')).toBe(true);
  });
}
