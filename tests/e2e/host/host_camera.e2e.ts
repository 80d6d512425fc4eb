import { expect, test, type Page } from '@playwright/test';
import { CAMERA_FILE } from '../../../playwright.config';
import { holdingCamera, looksPaused, lumaDifference, newestPicture, type CameraPicture } from '../support/camera_file';
import { startHost } from '../support/host_process';

// The Nuvora Camera in the real window (Chromium 102 inside Qt WebEngine): switched on in the
// drawer with real clicks, it writes the paused picture, then the live output, to the tests'
// studio server, whose camera is a Y4M file read back here.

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

async function waitForPicture(matches: (picture: CameraPicture) => boolean): Promise<CameraPicture> {
  let found: CameraPicture | null = null;
  await expect
    .poll(() => {
      const picture = newestPicture(CAMERA_FILE);
      if (picture && matches(picture)) found = picture;
      return found !== null;
    })
    .toBe(true);
  return found!;
}

test('the window writes the paused picture and the live output to the Nuvora Camera', async ({}, testInfo) =>
  holdingCamera(CAMERA_FILE, async () => {
    const host = await startHost({ chromiumFlags: ['--use-fake-device-for-media-stream=fps=30'] });
    try {
      const page = host.page;
      await page.waitForFunction(() => !!window.nuvoraStudio?.state.accessToken);
      const status = () => page.evaluate(() => window.nuvoraStudio!.state.virtualCamera.status);
      await clickButton(page, 'Open settings');
      await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.settingsOpen)).toBe(true);
      // The drawer slides in; a browser test elsewhere may hold the one camera for a moment (busy).
      await expect
        .poll(async () => {
          const now = await status();
          if (now === 'off' || now === 'unavailable') await clickButton(page, 'Nuvora Camera');
          if (now === 'unavailable') await clickButton(page, 'Nuvora Camera');
          return status();
        })
        .toBe('on');
      const paused = await waitForPicture(looksPaused);
      await page.screenshot({ path: testInfo.outputPath('window-camera-on.png') });

      await clickButton(page, 'Close preferences');
      await page.evaluate(() => window.nuvoraStudio!.goLive());
      await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
      const live = await waitForPicture((picture) => !looksPaused(picture) && lumaDifference(picture, paused) > 5);
      await waitForPicture((picture) => lumaDifference(picture, live) > 1);
      expect(await status()).toBe('on');

      await page.evaluate(() => window.nuvoraStudio!.stopAll());
      await waitForPicture(looksPaused);
      await page.evaluate(() => window.nuvoraStudio!.virtualCamera.turnOff());
    } finally {
      await host.quit();
    }
  }));
