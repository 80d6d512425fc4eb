import { expect, test, type Page } from '@playwright/test';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshDataHome, startHost } from '../support/host_process';
import { startConfiguredServer, startVendorStandIn } from '../support/vendor_stand_in';

// The talking-video road inside the real desktop host (Chromium 102), against the local studio
// server: the renderer it picks, the clip it makes and the window's player playing it. Chromium
// 102 lacks what locator actionability needs, so the page is driven by evaluate, mouse and keys.

const FAL_KEY = 'fal-stand-in-key-e2e-91c4';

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

// A cloud clip saved from the window: fal's queue and its file host are a loopback stand-in behind
// a studio server configured with a fal key; the window saves only what the studio itself made.
test('saves a cloud clip from the window as nuvorahq-{clip id}.mp4', async () => {
  const model = 'fal-ai/bytedance/omnihuman/v1.5';
  const clipBytes = Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypmp42 cloud clip from the stand-in')]);
  const fal = await startVendorStandIn((request) => {
    if (request.method === 'POST' && request.path === `/${model}`)
      return { type: 'application/json', body: JSON.stringify({ request_id: 'req-e2e' }) };
    if (request.path === `/${model}/requests/req-e2e/status`)
      return { type: 'application/json', body: JSON.stringify({ status: 'COMPLETED' }) };
    if (request.path === `/${model}/requests/req-e2e`)
      return { type: 'application/json', body: JSON.stringify({ video: { url: `${fal.url}/files/talking.mp4` } }) };
    if (request.path === '/files/talking.mp4') return { type: 'video/mp4', body: clipBytes };
    return { status: 404, type: 'application/json', body: '{}' };
  });
  const server = await startConfiguredServer(
    ['[fal]', `key = ${FAL_KEY}`, `queue_url = ${fal.url}`, ''].join('\n'),
    'nuvora://localhost',
  );
  const dataHome = freshDataHome();
  const downloads = join(dataHome, 'Downloads');
  mkdirSync(join(dataHome, 'config'), { recursive: true });
  mkdirSync(downloads);
  writeFileSync(join(dataHome, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const host = await startHost({ dataHome });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    await page.evaluate(
      (url) => localStorage.setItem('nuvora.settings.v1', JSON.stringify({ vpsUrl: url })),
      server.url,
    );
    await page.reload();
    await page.waitForFunction(() => (window.nuvoraStudio?.state.accessToken ?? '') !== '', null, { timeout: 20_000 });
    await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
        .find((tab) => tab.textContent === 'Image to Video')
        ?.click(),
    );
    await clickCentre(page, '[title="Use Marcus (American · Real)"]');
    await page.waitForFunction(() => document.querySelector('.tv-drop-thumb') !== null);
    await page.evaluate(() => document.querySelector<HTMLButtonElement>('.tv-generate-button')!.focus());
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => document.querySelector('.tv-tag.left')?.textContent === 'fal-ai/bytedance/omnihuman/v1.5',
      null,
      {
        timeout: 45_000,
      },
    );
    const link = await page.evaluate(() => {
      const anchor = document.querySelector<HTMLAnchorElement>('.tv-output-bar a')!;
      return { href: anchor.href, name: anchor.getAttribute('download') ?? '' };
    });
    // The studio's own copy, so the window's download rules accept it.
    expect(link.href).toMatch(/^blob:nuvora:\/\/localhost\//);
    expect(link.name).toMatch(/^nuvorahq-clip-\d{13}\.mp4$/);

    await clickCentre(page, '.tv-output-bar a');
    const saved = join(downloads, link.name);
    await expect
      .poll(() => (existsSync(saved) ? readFileSync(saved).length : -1), { timeout: 15_000 })
      .toBe(clipBytes.length);
    expect(readFileSync(saved).equals(clipBytes)).toBe(true);
    await expect
      .poll(() => page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => toast.text)))
      .toContain(`Saving ${link.name} to your Downloads folder`);
    // The file host was asked without the fal key.
    const fetched = fal.requests.find((request) => request.path === '/files/talking.mp4');
    expect(fetched?.headers.authorization).toBeUndefined();
  } finally {
    await host.quit();
    await server.stop();
    await fal.close();
  }
  expect(server.output()).not.toContain(FAL_KEY);
});
