import { expect, test, type Page } from '@playwright/test';
import { startHost } from '../support/host_process';

// The talking-video road inside the real desktop host (Chromium 102), against the local studio
// server: the renderer it picks, the clip it makes and the window's player playing it. Chromium
// 102 lacks what locator actionability needs, so the page is driven by evaluate, mouse and keys.

/** Clicks the element's centre with the mouse, so the click counts as the user's own gesture. */
async function clickCentre(page: Page, selector: string): Promise<void> {
  await page.waitForFunction((s) => document.querySelector(s) !== null, selector);
  const box = await page.evaluate((s) => {
    const element = document.querySelector(s)!;
    element.scrollIntoView({ block: 'center' });
    const rect = element.getBoundingClientRect();
    return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
  }, selector);
  await page.mouse.click(box.x, box.y);
}

test('generates a studio preview clip in the window and plays it', async () => {
  const host = await startHost();
  try {
    const page = host.page;
    await page.waitForFunction(() => (window.nuvoraStudio?.state.accessToken ?? '') !== '', null, { timeout: 20_000 });
    await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
        .find((tab) => tab.textContent === 'Image to Video')
        ?.click(),
    );
    await clickCentre(page, '[title="Use Marcus (American · Real)"]');
    await page.waitForFunction(() => document.querySelector('.tv-drop-thumb') !== null);
    // From the keyboard: the portrait's toast sits over the button's corner of the window for a while.
    await page.evaluate(() => document.querySelector<HTMLButtonElement>('.tv-generate-button')!.focus());
    await page.keyboard.press('Enter');

    await page.waitForFunction(
      () => {
        const video = document.querySelector<HTMLVideoElement>('.tv-video');
        return video !== null && !video.paused && video.currentTime > 0.3;
      },
      null,
      { timeout: 45_000 },
    );
    const played = await page.evaluate(() => {
      const video = document.querySelector<HTMLVideoElement>('.tv-video')!;
      const render = performance.getEntriesByName('nuvora:preview-render').at(-1) as PerformanceMeasure | undefined;
      return {
        width: video.videoWidth,
        height: video.videoHeight,
        local: video.src.startsWith('blob:nuvora://localhost/'),
        tag: document.querySelector('.tv-tag.left')?.textContent,
        download: document.querySelector('.tv-output-bar a')?.getAttribute('download'),
        path: (render?.detail as { path?: string } | undefined)?.path,
        toast: document.querySelector('.toast-stack')?.textContent ?? '',
      };
    });
    expect(played).toMatchObject({ width: 1280, height: 720, local: true, tag: 'Studio Preview Render' });
    expect(played.download).toMatch(/^nuvorahq-clip-\d{13}\.webm$/);
    // The window's Chromium 102 has VP8 and Opus encoders, so the faster renderer made it.
    expect(played.path).toBe('fast');
    expect(played.toast).toContain('Studio preview clip generated');
  } finally {
    await host.quit();
  }
});
