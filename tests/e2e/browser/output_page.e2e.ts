import { expect, test, type Browser, type Page } from '@playwright/test';

// The output page as OBS's browser source would open it, in Chromium against the real studio
// server: a plain frame while the studio is not live, the live output's moving picture and its
// sound once live, a second viewer beside the first without disturbing it, the page coming back
// when the studio goes live again, and a wrong or revoked key refused.

const dock = (page: Page) => page.getByRole('navigation', { name: 'Camera studio controls' });
const pageState = (viewer: Page) => viewer.locator('body');

async function openViewer(browser: Browser, address: string): Promise<Page> {
  const viewer = await (await browser.newContext()).newPage();
  await viewer.goto(address);
  return viewer;
}

/** Mean luma of the page's video, drawn into a small canvas. */
function luma(viewer: Page): Promise<number> {
  return viewer.evaluate(() => {
    const video = document.querySelector('video')!;
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 36;
    const context = canvas.getContext('2d')!;
    context.drawImage(video, 0, 0, 64, 36);
    const data = context.getImageData(0, 0, 64, 36).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    return sum / (data.length / 4);
  });
}

/** Waits until the picture differs from what it was (the stage moves). */
async function framesChange(viewer: Page): Promise<void> {
  await expect.poll(() => viewer.evaluate(() => document.querySelector('video')!.videoWidth)).toBeGreaterThan(0);
  const before = await luma(viewer);
  await expect.poll(async () => Math.abs((await luma(viewer)) - before), { timeout: 15_000 }).toBeGreaterThan(0.2);
}

/** The loudest sample the page's received audio carries, over a short window. */
function loudness(viewer: Page): Promise<number> {
  return viewer.evaluate(async () => {
    const stream = document.querySelector('video')!.srcObject as MediaStream;
    if (stream.getAudioTracks().length === 0) return 0;
    const audio = new AudioContext();
    const analyser = audio.createAnalyser();
    audio.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let loudest = 0;
    for (let i = 0; i < 20; i++) {
      await new Promise((done) => requestAnimationFrame(done));
      analyser.getFloatTimeDomainData(samples);
      for (const sample of samples) loudest = Math.max(loudest, Math.abs(sample));
    }
    await audio.close();
    return loudest;
  });
}

/** Whether a signalling socket with this watch key opens (true) or is refused (false). */
function socketOpens(viewer: Page, key: string): Promise<boolean> {
  return viewer.evaluate(
    (offered) =>
      new Promise<boolean>((done) => {
        const socket = new WebSocket(`ws://${location.host}/ws`, ['nuvora.signal', `nuvora.watch.${offered}`]);
        socket.onopen = () => {
          socket.close();
          done(true);
        };
        socket.onclose = () => done(false);
      }),
    key,
  );
}

test('the output page plays the live output to two viewers, goes plain off the air and obeys its key', async ({
  page,
  browser,
}) => {
  await page.goto('/');
  await page.getByRole('button', { name: 'Open settings' }).click();
  const drawer = page.getByRole('dialog', { name: 'Studio preferences' });
  await drawer.getByRole('button', { name: 'Output page' }).click();
  const addressBox = drawer.getByRole('textbox', { name: 'Output page address' });
  await expect(addressBox).toHaveValue(/^http:\/\/127\.0\.0\.1:8787\/output#key=[0-9a-f]{64}$/);
  const address = await addressBox.inputValue();
  const key = address.split('#key=')[1];
  expect(address).not.toContain(await page.evaluate(() => window.nuvoraStudio!.state.accessToken));
  await page.screenshot({ path: test.info().outputPath('output-page-drawer.png') });

  const first = await openViewer(browser, address);
  await expect(pageState(first)).toHaveAttribute('data-state', 'idle');
  await expect(first.locator('video')).toBeHidden();
  expect(await socketOpens(first, '0'.repeat(64))).toBe(false);

  await drawer.getByRole('button', { name: 'Close preferences' }).click();
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(pageState(first)).toHaveAttribute('data-state', 'live', { timeout: 20_000 });
  await framesChange(first);
  await expect.poll(() => loudness(first), { timeout: 15_000 }).toBeGreaterThan(0.01);
  await first.screenshot({ path: test.info().outputPath('output-page-live.png') });

  // A second viewer has its own connection; the first keeps its stream and its moving picture.
  await first.evaluate(() => {
    (window as unknown as { firstStream: unknown }).firstStream = document.querySelector('video')!.srcObject;
  });
  const second = await openViewer(browser, address);
  await expect(pageState(second)).toHaveAttribute('data-state', 'live', { timeout: 20_000 });
  await framesChange(second);
  await second.close();
  await framesChange(first);
  expect(
    await first.evaluate(
      () => (window as unknown as { firstStream: unknown }).firstStream === document.querySelector('video')!.srcObject,
    ),
  ).toBe(true);

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect(pageState(first)).toHaveAttribute('data-state', 'idle');
  await expect(first.locator('video')).toBeHidden();
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(pageState(first)).toHaveAttribute('data-state', 'live', { timeout: 20_000 });
  await framesChange(first);

  await page.getByRole('button', { name: 'Open settings' }).click();
  await drawer.getByRole('button', { name: 'Revoke' }).click();
  await expect(addressBox).toHaveCount(0);
  await expect(pageState(first)).toHaveAttribute('data-state', 'connecting');
  expect(await socketOpens(first, key)).toBe(false);
});
