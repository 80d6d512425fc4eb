import { expect, test, type Page } from '@playwright/test';

// Pictures the studio shows small are served at about the size they are shown: a 1024-pixel portrait
// in a 40-pixel button keeps 4 MiB of decoded pixels in the page for nothing.

/** Each loaded picture on screen: its address, its pixels, and its shown size in device pixels. */
async function shownPictures(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('img')]
      .filter((img) => img.complete && img.naturalWidth > 0 && img.getClientRects().length > 0)
      .map((img) => ({
        src: img.getAttribute('src') ?? '',
        natural: Math.max(img.naturalWidth, img.naturalHeight),
        shown: Math.max(img.clientWidth, img.clientHeight) * devicePixelRatio,
      })),
  );
}

/** At least `least` pictures are on screen, each with at most `factor` times the pixels it is shown at. */
async function expectShownAtTheirSize(page: Page, least: number, factor: number) {
  let pictures: Awaited<ReturnType<typeof shownPictures>> = [];
  await expect
    .poll(async () => (pictures = await shownPictures(page)).length, { message: 'pictures loaded' })
    .toBeGreaterThanOrEqual(least);
  for (const p of pictures) {
    expect(p.natural, `${p.src} has ${p.natural} px for ${p.shown} shown`).toBeLessThanOrEqual(factor * p.shown);
  }
}

test('the brand mark and the persona cards are served at the size they are shown', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('banner')).toBeVisible();
  await page.getByRole('button', { name: 'Marcus' }).first().scrollIntoViewIfNeeded();
  // The logo and at least the first persona cards; up to 2.5 times keeps them sharp on a dense screen.
  await expectShownAtTheirSize(page, 3, 2.5);
});

test('the quick portraits of Image to Video are served at the size they are shown', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('tab', { name: 'Image to Video' }).click();
  const quick = page.getByRole('group', { name: 'Quick studio portraits' });
  await expect(quick.locator('img')).toHaveCount(6);
  // They share the cards' copy (320 px for 40 shown) instead of the 1024-pixel picture.
  await expectShownAtTheirSize(page, 7, 8);
});
