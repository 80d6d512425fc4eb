import { expect, test, type Page } from '@playwright/test';

// Smaller layout faults a first user saw: the top bar's tabs at the window's minimum size, the
// focus view's picture, and the background picker against the dock.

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

test('the workspace tabs keep their labels on one line at 960×640', async ({ page }) => {
  await page.setViewportSize({ width: 960, height: 640 });
  await openStudio(page);
  for (const workspace of ['Live Cam', 'Image to Video']) {
    await page.getByRole('tab', { name: workspace }).click();
    const tabs = page.getByRole('tablist', { name: 'Studio workspace mode' }).getByRole('tab');
    const lines = await tabs.evaluateAll((tabs) =>
      tabs.map((tab) => {
        const label = [...tab.childNodes].find((node) => node.nodeType === Node.TEXT_NODE)!;
        const range = document.createRange();
        range.selectNodeContents(label);
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      }),
    );
    expect(lines, `label lines with ${workspace} shown`).toEqual([1, 1]);
  }
  await page.screenshot({ path: test.info().outputPath('tabs-960x640.png') });
});

test('the focus view shows the whole 16:9 output at 1340×840', async ({ page }) => {
  await page.setViewportSize({ width: 1340, height: 840 });
  await openStudio(page);
  await goLive(page);
  await page.keyboard.press('f');
  await expect(page.locator('.stage-frame-full video[data-stream="ai"]')).toBeVisible();
  await expect
    .poll(() => page.evaluate(() => document.querySelector<HTMLVideoElement>('video[data-stream="ai"]')!.videoWidth))
    .toBeGreaterThan(0);
  // The picture's own box inside the element: all of it within the window.
  const shown = await page.evaluate(() => {
    const video = document.querySelector<HTMLVideoElement>('video[data-stream="ai"]')!;
    const box = video.getBoundingClientRect();
    const fit = getComputedStyle(video).objectFit;
    const scale = (fit === 'cover' ? Math.max : Math.min)(box.width / video.videoWidth, box.height / video.videoHeight);
    const width = video.videoWidth * scale;
    const height = video.videoHeight * scale;
    return {
      left: box.left + (box.width - width) / 2,
      top: box.top + (box.height - height) / 2,
      right: box.left + (box.width + width) / 2,
      bottom: box.top + (box.height + height) / 2,
      windowWidth: innerWidth,
      windowHeight: innerHeight,
    };
  });
  expect(shown.left).toBeGreaterThanOrEqual(-0.5);
  expect(shown.top).toBeGreaterThanOrEqual(-0.5);
  expect(shown.right).toBeLessThanOrEqual(shown.windowWidth + 0.5);
  expect(shown.bottom).toBeLessThanOrEqual(shown.windowHeight + 0.5);
  expect(shown.right - shown.left).toBeGreaterThan(shown.windowWidth - 1);
  await page.screenshot({ path: test.info().outputPath('focus-1340x840.png') });
});

test('the background picker opens above the dock at 1340×840', async ({ page }) => {
  await page.setViewportSize({ width: 1340, height: 840 });
  await openStudio(page);
  await goLive(page);
  await page.getByRole('button', { name: /^Background:/ }).click();
  const picker = page.getByRole('region', { name: 'Virtual background categories' });
  await expect(picker).toBeVisible();
  await expect(page.getByRole('button', { name: 'Luxury' })).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('picker-1340x840.png') });
  // Every scene button of the open picker takes a click at its centre, none lies under the dock.
  const blocked = await picker.locator('button').evaluateAll((buttons) => {
    const dockTop = document.querySelector('.stage-dock')!.getBoundingClientRect().top;
    return buttons
      .filter((button) => {
        const box = button.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y);
        return y >= dockTop || !hit || !button.contains(hit);
      })
      .map((button) => button.textContent);
  });
  expect(blocked).toEqual([]);
});
