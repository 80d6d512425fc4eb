import { expect, test, type Page } from '@playwright/test';
import { onDisplay, startHost, studioWindowId, windowGeometry, type RunningHost } from '../support/host_process';

// What a first user hit, in the real desktop window (Chromium 102, driven by evaluate, mouse and
// keys): non-pictures at the three upload places, and Generate and Cancel on screen at the
// window's sizes with toasts about.

let host: RunningHost;

test.beforeAll(async () => {
  host = await startHost();
  await host.page.waitForFunction(() => (window.nuvoraStudio?.state.accessToken ?? '') !== '', null, {
    timeout: 20_000,
  });
});

test.afterAll(async () => {
  await host?.quit();
});

/** Picks a file in a chooser the way the window's own dialog hands it over: files set, then change. */
async function pick(page: Page, selector: string, file: { name: string; type: string; base64: string }) {
  await page.evaluate(
    ({ selector, file }) => {
      const input = document.querySelector<HTMLInputElement>(selector)!;
      const transfer = new DataTransfer();
      const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], file.name, { type: file.type }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    },
    { selector, file },
  );
}

const toastTexts = (page: Page) =>
  page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => `${toast.tone}: ${toast.text}`));

async function damagedPng(page: Page): Promise<string> {
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 48;
    const ctx = canvas.getContext('2d')!;
    for (let x = 0; x < 48; x += 1) {
      ctx.fillStyle = `hsl(${x * 7}, 70%, 50%)`;
      ctx.fillRect(x, 0, 1, 48);
    }
    return canvas.toDataURL('image/png').split(',')[1];
  });
  const bytes = Buffer.from(base64, 'base64');
  for (let i = 60; i < bytes.length - 20; i += 1) bytes[i] ^= 0x5a;
  return bytes.toString('base64');
}

async function showWorkspace(page: Page, name: string): Promise<void> {
  await page.evaluate(
    (name) =>
      [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((tab) => tab.textContent === name)?.click(),
    name,
  );
}

test('the window refuses a text file and a damaged PNG at each upload place', async () => {
  const page = host.page;
  const damaged = await damagedPng(page);
  const files = [
    { name: 'notes.txt', type: 'text/plain', base64: Buffer.from('not a picture').toString('base64') },
    { name: 'damaged.png', type: 'image/png', base64: damaged },
  ];
  await showWorkspace(page, 'Live Cam');
  await page.evaluate(() => window.nuvoraStudio!.toggleBackgroundSwitcher());
  await page.waitForFunction(() => document.querySelector('[aria-label="Room photo file"]') !== null);
  const places = [
    { selector: '[aria-label="Choose avatar photos"]', workspace: 'Live Cam' },
    { selector: '[aria-label="Room photo file"]', workspace: 'Live Cam' },
    { selector: '.tv-controls input[type="file"][accept^="image/"]', workspace: 'Image to Video' },
  ];
  for (const place of places) {
    await showWorkspace(page, place.workspace);
    await page.waitForFunction((s) => document.querySelector(s) !== null, place.selector);
    for (const file of files) {
      await pick(page, place.selector, file);
      await expect
        .poll(() => toastTexts(page))
        .toContain(`error: ${file.name} is not a picture Nuvora can read. Choose a PNG, JPEG or WebP image.`);
    }
  }
  const held = await page.evaluate(() => ({
    avatars: window.nuvoraStudio!.state.uploadedAvatars.length,
    room: window.nuvoraStudio!.state.customBackground,
    stored: localStorage.getItem('nuvora.uploaded_avatars.v1'),
    portrait: document.querySelector('[alt="Uploaded portrait"]') !== null,
  }));
  expect(held).toEqual({ avatars: 0, room: null, stored: null, portrait: false });
});

/** Where the control is, and whether a click at its centre reaches it (not a toast over it). */
async function reachable(page: Page, selector: string): Promise<{ x: number; y: number } | null> {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (box.top < 0 || box.bottom > innerHeight || box.left < 0 || box.right > innerWidth) return null;
    const hit = document.elementFromPoint(x, y);
    return hit && element.contains(hit) ? { x, y } : null;
  }, selector);
}

for (const size of [
  { width: 960, height: 640 },
  { width: 1340, height: 840 },
]) {
  test(`Generate and Cancel take their clicks at ${size.width}×${size.height} in the window`, async () => {
    const page = host.page;
    const id = studioWindowId(host);
    onDisplay(host, 'xdotool', ['windowsize', id, String(size.width), String(size.height)]);
    await expect.poll(() => windowGeometry(host, id)).toEqual(size);
    await showWorkspace(page, 'Image to Video');
    await page.waitForFunction(() => document.querySelector('[title="Use Marcus (American · Real)"]') !== null);
    await page.evaluate(() => document.querySelector<HTMLElement>('[title="Use Marcus (American · Real)"]')!.click());
    await expect.poll(() => toastTexts(page)).toContain('success: Loaded Marcus portrait & paired voice');
    // The longest script, so that the render is still running when Cancel is pressed.
    await page.evaluate(
      (text) => {
        const area = document.querySelector<HTMLTextAreaElement>('.tv-controls textarea')!;
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text);
        area.dispatchEvent(new Event('input', { bubbles: true }));
      },
      'Hello from the Nuvora studio, this portrait speaks its own words. '.repeat(6).slice(0, 360),
    );

    const generate = await reachable(page, '.tv-generate-button');
    expect(generate, 'Generate with the portrait toast up').not.toBeNull();
    await page.screenshot({ path: test.info().outputPath(`window-generate-${size.width}x${size.height}.png`) });
    await page.mouse.click(generate!.x, generate!.y);
    await page.waitForFunction(() => document.querySelector('.tv-progress button') !== null, null, {
      timeout: 30_000,
    });
    const cancel = await reachable(page, '.tv-progress button');
    expect(cancel, 'Cancel during the render').not.toBeNull();
    await page.mouse.click(cancel!.x, cancel!.y);
    await expect.poll(() => toastTexts(page)).toContain('info: Preview render cancelled — nothing was added.');
    await page.waitForFunction(() => document.querySelector('.tv-progress') === null);
    expect(await reachable(page, '.tv-generate-button'), 'Generate after the render, toasts up').not.toBeNull();
    await page.screenshot({ path: test.info().outputPath(`window-after-${size.width}x${size.height}.png`) });
  });
}
