import { expect, test, type Page } from '@playwright/test';
import { CAMERA_FILE } from '../../../playwright.config';
import {
  fileSize,
  holdingCamera,
  looksPaused,
  lumaDifference,
  newestPicture,
  probe,
  type CameraPicture,
} from '../support/camera_file';

// The Nuvora Camera in Chromium against the real studio server, whose camera is a Y4M file: the
// paused picture while not live, the live output's changing frames once live, the paused picture
// again after Stop Live, read back from the file a call app's device would be.

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });
const cameraStatus = (page: Page) => page.locator('[data-camera-status]');

async function newest(): Promise<CameraPicture> {
  let picture: CameraPicture | null = null;
  await expect.poll(() => (picture = newestPicture(CAMERA_FILE)) !== null).toBe(true);
  return picture!;
}

/** Waits until the camera shows a picture for which `matches` holds. */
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

test('the Nuvora Camera shows the paused picture, then the live output, then pauses again', async ({ page }) =>
  holdingCamera(CAMERA_FILE, async () => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Open settings' }).click();
    const drawer = page.getByRole('dialog', { name: 'Studio preferences' });
    const toggle = drawer.getByRole('button', { name: 'Nuvora Camera' });
    await toggle.click();
    await expect(cameraStatus(page)).toHaveAttribute('data-camera-status', 'on');
    await expect(cameraStatus(page)).toContainText(CAMERA_FILE);
    await expect(toggle).toHaveAttribute('aria-pressed', 'true');

    const paused = await waitForPicture(looksPaused);
    expect(probe(CAMERA_FILE)).toEqual({ width: 1280, height: 720, pix_fmt: 'yuv420p' });
    // Not live, the camera keeps getting the held picture.
    const size = fileSize(CAMERA_FILE);
    await expect.poll(() => fileSize(CAMERA_FILE) !== size).toBe(true);
    await page.screenshot({ path: test.info().outputPath('camera-drawer.png') });

    await drawer.getByRole('button', { name: 'Close preferences' }).click();
    await dock(page).getByRole('button', { name: 'Go Live' }).click();
    const live = await waitForPicture((picture) => !looksPaused(picture) && lumaDifference(picture, paused) > 5);
    // The stage moves, so the camera's frames change.
    await waitForPicture((picture) => lumaDifference(picture, live) > 1);

    await dock(page).getByRole('button', { name: 'Stop Live' }).click();
    await waitForPicture(looksPaused);
    expect(looksPaused(await newest())).toBe(true);

    await page.getByRole('button', { name: 'Open settings' }).click();
    await toggle.click();
    await expect(cameraStatus(page)).toHaveAttribute('data-camera-status', 'off');
  }));
