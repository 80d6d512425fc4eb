import { expect, test, type Locator, type Page } from '@playwright/test';

// The window's layout at the sizes the desktop window allows (its minimum is 960×640): the dock
// stays on screen with the background switcher open, and toasts never cover its buttons.

const SIZES = [
  { width: 960, height: 640 },
  { width: 1280, height: 800 },
  { width: 1440, height: 840 },
  { width: 1920, height: 1080 },
];

async function openStudio(page: Page): Promise<void> {
  await page.route('http://127.0.0.1:8787/api/session', (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify({ accessToken: 'tok-demo', providers: {} }),
    }),
  );
  await page.goto('/');
  await expect(page.getByRole('banner')).toBeVisible();
}

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });

async function goLive(page: Page): Promise<void> {
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(page.getByRole('banner').getByRole('status')).toHaveText('Demo Preview');
}

/** The button's centre, when the button itself (not something over it) is what a click there reaches. */
async function reachableCentre(button: Locator): Promise<{ x: number; y: number } | null> {
  return button.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return null;
    const hit = document.elementFromPoint(x, y);
    return hit && element.contains(hit) ? { x, y } : null;
  });
}

for (const size of SIZES) {
  test(`at ${size.width}×${size.height} the dock stays on screen with the background switcher open`, async ({
    page,
  }) => {
    await page.setViewportSize(size);
    await openStudio(page);
    await goLive(page);
    await page.getByRole('button', { name: /^Background:/ }).click();
    await expect(page.getByRole('region', { name: 'Virtual background categories' })).toBeVisible();
    await page.waitForTimeout(300); // the toast of Go Live and the switcher settle
    // Wherever the stage and its blocks are scrolled, the dock's buttons can be clicked.
    for (const end of ['top', 'bottom'] as const) {
      await page.evaluate((to) => {
        const scroller = document.querySelector('.stage-scroll')!;
        scroller.scrollTop = to === 'top' ? 0 : scroller.scrollHeight;
        window.scrollTo(0, to === 'top' ? 0 : document.documentElement.scrollHeight);
      }, end);
      for (const name of ['Stop Live', 'Rec', 'Mute microphone', 'Enter distraction-free focus view']) {
        const button = dock(page).getByRole('button', { name, exact: true });
        expect(await reachableCentre(button), `${name}, scrolled to the ${end}`).not.toBeNull();
      }
      await page.screenshot({ path: test.info().outputPath(`layout-${size.width}x${size.height}-${end}.png`) });
    }
  });

  test(`at ${size.width}×${size.height} a click on Stop Live right after three toasts stops the session`, async ({
    page,
  }) => {
    await page.setViewportSize(size);
    await openStudio(page);
    await goLive(page);
    for (const key of ['Alt+0', 'Alt+6', 'Alt+4']) await page.keyboard.press(key);
    await expect(page.locator('.toast-stack .toast')).toHaveCount(3);
    await page.screenshot({ path: test.info().outputPath(`toasts-${size.width}x${size.height}.png`) });
    // A plain click where the button is, as a user makes it (no waiting for the spot to clear).
    for (const name of ['Mute microphone', 'Stop Live']) {
      const centre = await reachableCentre(dock(page).getByRole('button', { name }));
      expect(centre, name).not.toBeNull();
      await page.mouse.click(centre!.x, centre!.y);
    }
    await expect(dock(page).getByRole('button', { name: 'Unmute microphone' })).toBeVisible();
    await expect(page.getByRole('banner').getByRole('status')).toHaveText('Standby');
    await expect(page.locator('.toast-stack .toast').filter({ hasText: 'Camera stream stopped' })).toBeVisible();
  });
}
