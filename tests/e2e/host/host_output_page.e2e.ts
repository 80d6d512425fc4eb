import { expect, test, type Page } from '@playwright/test';
import { startHost } from '../support/host_process';

// The output page fed from the real window (Chromium 102 inside Qt WebEngine): the drawer's
// Output page button, clicked for real, gives the address; Debian's Chromium opens it as OBS's
// browser source would and plays the window's live output, then the plain frame after Stop Live.

async function clickButton(page: Page, name: string): Promise<void> {
  const centre = await page.evaluate((label) => {
    const button = [...document.querySelectorAll('button')].find(
      (candidate) => candidate.getAttribute('aria-label') === label || candidate.textContent?.trim() === label,
    )!;
    const box = button.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, name);
  await page.mouse.click(centre.x, centre.y);
}

test('the window feeds the output page that a browser source opens', async ({ browser }, testInfo) => {
  const host = await startHost({
    chromiumFlags: ['--use-fake-device-for-media-stream=fps=30', '--allow-loopback-in-peer-connection'],
  });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio?.state.accessToken);
    await clickButton(page, 'Open settings');
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.settingsOpen)).toBe(true);
    await expect
      .poll(async () => {
        if ((await page.evaluate(() => window.nuvoraStudio!.state.outputPage.status)) === 'off')
          await clickButton(page, 'Output page');
        return page.evaluate(() => JSON.stringify(window.nuvoraStudio!.state.outputPage));
      })
      .toContain('"on"');
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio!.state.outputPage.address))
      .toMatch(/\/output#key=[0-9a-f]{64}$/);
    const address = await page.evaluate(() => window.nuvoraStudio!.state.outputPage.address);
    await page.screenshot({ path: testInfo.outputPath('window-output-page.png') });

    const viewer = await (await browser.newContext()).newPage();
    await viewer.goto(address);
    await expect(viewer.locator('body')).toHaveAttribute('data-state', 'idle');
    await clickButton(page, 'Close preferences');
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect(viewer.locator('body')).toHaveAttribute('data-state', 'live', { timeout: 30_000 });
    await expect
      .poll(() => viewer.evaluate(() => document.querySelector('video')!.videoWidth), { timeout: 15_000 })
      .toBeGreaterThan(0);
    await viewer.screenshot({ path: testInfo.outputPath('browser-source-live.png') });

    await page.evaluate(() => window.nuvoraStudio!.stopAll());
    await expect(viewer.locator('body')).toHaveAttribute('data-state', 'idle');
    await page.evaluate(() => window.nuvoraStudio!.outputPage.revoke());
    await expect(viewer.locator('body')).toHaveAttribute('data-state', 'connecting');
  } finally {
    await host.quit();
  }
});
