import { readFile } from 'node:fs/promises';
import { expect, test, type Download, type Page } from '@playwright/test';

// The first road a user takes, in Chromium with its fake camera: Go Live in Demo Preview, an effect
// by key, a recording saved as WebM (also when the session stops), mirrored snapshots, the focus
// view, and the synthetic stage when the camera is refused.

const SESSION_URL = 'http://127.0.0.1:8787/api/session';

/** No cloud service offered: the studio stays in demo mode. */
async function openStudio(page: Page): Promise<void> {
  await page.route(SESSION_URL, (route) =>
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
const toast = (page: Page, text: string) => page.locator('.toast-stack .toast', { hasText: text });
const aiVideo = (page: Page) => page.locator('video[data-stream="ai"]');

async function goLive(page: Page): Promise<void> {
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(page.getByRole('banner').getByRole('status')).toHaveText('Demo Preview');
  await expect.poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth)).toBe(1280);
}

/** The saved file's bytes, with the name the page gave it. */
async function saved(download: Download): Promise<{ name: string; bytes: Buffer }> {
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

function expectWebmWithVideo(bytes: Buffer): void {
  expect(bytes.subarray(0, 4).toString('hex')).toBe('1a45dfa3');
  expect(bytes.includes('V_VP9') || bytes.includes('V_VP8')).toBe(true);
}

test('Go Live puts the 1280×720 demo stream on the stage with its telemetry', async ({ page }) => {
  await openStudio(page);
  const stage = page.getByRole('region', { name: 'Live Video Stage' });
  await expect(stage.getByRole('heading', { name: 'Studio Camera Ready' })).toBeVisible();
  await goLive(page);
  await expect(toast(page, 'Demo Preview live · Marcus')).toBeVisible();
  await expect(stage.locator('.stage-tag')).toHaveText('Demo Preview');
  await expect(dock(page).getByRole('button', { name: 'Stop Live' })).toBeEnabled();
  const telemetry = page.getByLabel('Stream telemetry');
  await expect(telemetry).toContainText(/\b\d+ fps/);
  await expect(telemetry).toContainText('14 ms');
  await expect(telemetry).toContainText('1280x720');
  const track = await page.evaluate(() => {
    const stream = document.querySelector<HTMLVideoElement>('video[data-stream="ai"]')!.srcObject as MediaStream;
    const video = stream.getVideoTracks()[0];
    return { state: video.readyState, audio: stream.getAudioTracks().length, height: video.getSettings().height };
  });
  expect(track).toEqual({ state: 'live', audio: 1, height: 720 });
  await page.screenshot({ path: test.info().outputPath('stage-live.png') });

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await expect(toast(page, 'Camera stream stopped')).toBeVisible();
  await expect(page.getByRole('banner').getByRole('status')).toHaveText('Standby');
  await expect(stage.getByRole('button', { name: 'Start Live Camera' })).toBeEnabled();
});

test('Alt+1 selects Cyberpunk with its toast and active pill', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await page.keyboard.press('Alt+1');
  await expect(toast(page, 'Effect selected: Cyberpunk')).toBeVisible();
  const bar = page.getByRole('toolbar', { name: 'Quick live effects and virtual background' });
  await expect(bar.getByRole('button', { name: 'Cyberpunk' })).toHaveAttribute('aria-pressed', 'true');
  await expect(bar.getByRole('button', { name: 'Natural' })).toHaveAttribute('aria-pressed', 'false');
  await expect(bar.getByRole('button', { name: 'Cyberpunk' })).toHaveAttribute('title', 'Cyberpunk (Alt+1)');
  await bar.getByRole('button', { name: 'Background: Off' }).click();
  const switcher = page.getByRole('region', { name: 'Virtual background categories' });
  await switcher.getByRole('button', { name: 'Luxury' }).click();
  await switcher.getByRole('button', { name: 'Luxury Penthouse' }).click();
  // Live in Demo Preview, the scene goes behind the person at once.
  await expect(toast(page, 'Background active: Luxury Penthouse')).toBeVisible();
  await expect(bar.getByRole('button', { name: 'Background: Luxury Penthouse' })).toHaveAttribute(
    'aria-pressed',
    'true',
  );
  await page.locator('.stage-blocks').screenshot({ path: test.info().outputPath('effects-and-background.png') });
  await page.locator('.stage-frame').screenshot({ path: test.info().outputPath('stage-cyberpunk.png') });
});

test('a 2-second recording downloads as a WebM file holding video', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await dock(page).getByRole('button', { name: 'Rec' }).click();
  await expect(toast(page, 'Recording live AI feed…')).toBeVisible();
  await expect(page.locator('.rec-badge')).toHaveText('REC 00:02', { timeout: 5000 });
  const downloading = page.waitForEvent('download');
  await dock(page).getByRole('button', { name: 'Stop', exact: true }).click();
  const file = await saved(await downloading);
  expect(file.name).toMatch(/^nuvora-recording-\d{13}\.webm$/);
  expectWebmWithVideo(file.bytes);
  await expect(toast(page, 'Recording saved (.webm)')).toBeVisible();
  await expect(page.locator('.rec-badge')).toHaveCount(0);
});

test('stopping live while recording still saves the recording', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await dock(page).getByRole('button', { name: 'Rec' }).click();
  await expect(page.locator('.rec-badge')).toHaveText('REC 00:01', { timeout: 5000 });
  const downloading = page.waitForEvent('download');
  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  const file = await saved(await downloading);
  expect(file.name).toMatch(/^nuvora-recording-\d{13}\.webm$/);
  expectWebmWithVideo(file.bytes);
  await expect(dock(page).getByRole('button', { name: 'Rec' })).toBeDisabled();
  await expect(dock(page).getByRole('button', { name: 'Take snapshot' })).toBeDisabled();
});

/**
 * Decodes both PNGs in the page and compares the portrait-tile corner of the plain picture (a
 * still part of every camera frame: 96 px, 20 px from the right and bottom edges) with the same
 * corner of the mirrored picture, read flipped and read as it is. Mean channel differences.
 */
async function compareSnapshots(page: Page, mirrored: Buffer, plain: Buffer) {
  return page.evaluate(
    async ([mirroredBase64, plainBase64]) => {
      const decode = async (base64: string) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([data], { type: 'image/png' }));
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        return {
          width: bitmap.width,
          height: bitmap.height,
          data: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data,
        };
      };
      const [a, b] = await Promise.all([decode(mirroredBase64), decode(plainBase64)]);
      const size = 80;
      const y0 = b.height - 108;
      const tileX = b.width - 108;
      const difference = (ax: number, flipped: boolean) => {
        let total = 0;
        for (let y = y0; y < y0 + size; y += 1) {
          for (let dx = 0; dx < size; dx += 1) {
            const ia = (y * a.width + ax + (flipped ? size - 1 - dx : dx)) * 4;
            const ib = (y * b.width + tileX + dx) * 4;
            for (let c = 0; c < 3; c += 1) total += Math.abs(a.data[ia + c] - b.data[ib + c]);
          }
        }
        return total / (size * size * 3);
      };
      return {
        sizes: [a.width, a.height, b.width, b.height],
        flipped: difference(a.width - tileX - size, true),
        straight: difference(tileX, false),
      };
    },
    [mirrored.toString('base64'), plain.toString('base64')],
  );
}

test('snapshots download as 1280×720 PNGs, mirrored exactly when mirroring is on', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await page.waitForTimeout(500); // the portrait tile is drawn once its picture has decoded
  const snapshot = async () => {
    const downloading = page.waitForEvent('download');
    await dock(page).getByRole('button', { name: 'Take snapshot' }).click();
    const file = await saved(await downloading);
    expect(file.name).toMatch(/^nuvora-\d{13}\.png$/);
    await expect(toast(page, 'Snapshot saved as PNG').last()).toBeVisible();
    return file.bytes;
  };
  const mirrored = await snapshot();
  await dock(page).getByRole('button', { name: 'Toggle mirror flip' }).click();
  await expect(aiVideo(page)).not.toHaveClass(/mirrored/);
  const plain = await snapshot();
  const { sizes, flipped, straight } = await compareSnapshots(page, mirrored, plain);
  expect(sizes).toEqual([1280, 720, 1280, 720]);
  expect(flipped).toBeLessThan(3);
  expect(straight).toBeGreaterThan(10 * Math.max(flipped, 1));
});

test('focus view hides the top bar, the dock and the inspector', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await dock(page).getByRole('button', { name: 'Enter distraction-free focus view' }).click();
  await expect(page.getByRole('banner')).toHaveCount(0);
  await expect(dock(page)).toHaveCount(0);
  await expect(page.getByRole('complementary', { name: 'Studio Inspector' })).toHaveCount(0);
  await expect(page.locator('.stage-tag')).toHaveCount(0);
  await expect(page.locator('.studio-shell')).toHaveClass(/obs-mode/);
  const frame = (await page.locator('.stage-frame').boundingBox())!;
  const viewport = page.viewportSize()!;
  expect([Math.round(frame.width), Math.round(frame.height)]).toEqual([viewport.width, viewport.height]);
  await expect
    .poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => !video.paused && video.videoWidth))
    .toBe(1280);
  await page.screenshot({ path: test.info().outputPath('focus-view.png') });
  await page.keyboard.press('Escape');
  await expect(dock(page)).toBeVisible();
});

test('with the camera refused the synthetic stage runs with its info toast', async ({ page }) => {
  await page.addInitScript(() => {
    navigator.mediaDevices.getUserMedia = () =>
      Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
  });
  await openStudio(page);
  await dock(page).getByRole('button', { name: 'Go Live' }).click();
  await expect(toast(page, 'No webcam detected — running Synthetic Demo Stage')).toBeVisible();
  await expect(page.getByRole('banner').getByRole('status')).toHaveText('Demo Preview');
  await expect.poll(() => aiVideo(page).evaluate((video: HTMLVideoElement) => video.videoWidth)).toBe(1280);
  const stream = await page.evaluate(() => {
    const output = window.nuvoraStudio!.state.aiStream!;
    return {
      video: output.getVideoTracks().length,
      audio: output.getAudioTracks().length,
      raw: window.nuvoraStudio!.state.rawStream,
    };
  });
  expect(stream).toEqual({ video: 1, audio: 0, raw: null });
  // The stage's dark gradient fills the corner; the portrait tile sits in the middle.
  const [corner, centre] = await aiVideo(page).evaluate((video: HTMLVideoElement) => {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(video, 0, 0);
    const at = (x: number, y: number) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return [at(8, 8), at(640, 338)];
  });
  expect(Math.max(...corner)).toBeLessThan(24);
  expect(Math.max(...centre)).toBeGreaterThan(40);
  await page.locator('.stage-frame').screenshot({ path: test.info().outputPath('synthetic-stage.png') });
});

test('the raw view shows the camera again after the focus view', async ({ page }) => {
  await openStudio(page);
  await goLive(page);
  await dock(page).getByRole('button', { name: 'Raw' }).click();
  const rawVideo = page.locator('video[data-stream="raw"]');
  const playing = () => rawVideo.evaluate((video: HTMLVideoElement) => !video.paused && video.videoWidth);
  await expect.poll(playing).toBe(1280);
  await page.keyboard.press('f');
  await expect(rawVideo).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect(page.locator('.stage-tag')).toHaveText('Original Camera');
  await expect.poll(playing).toBe(1280);
  await page.locator('.stage-frame').screenshot({ path: test.info().outputPath('raw-after-focus-view.png') });
});

/** The loudest sample of the live output's audio (what is recorded and sent) over 1.2 s. */
async function outputPeak(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const output = window.nuvoraStudio!.state.aiStream!;
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    context.createMediaStreamSource(new MediaStream(output.getAudioTracks())).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (let i = 0; i < 40; i += 1) {
      await new Promise((resolve) => setTimeout(resolve, 30));
      analyser.getFloatTimeDomainData(samples);
      for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
    }
    await context.close();
    return peak;
  });
}

test('the mic button silences and restores the live output, also when the mic was off at Go Live', async ({ page }) => {
  await openStudio(page);
  const mute = dock(page).getByRole('button', { name: 'Mute microphone' });
  const unmute = dock(page).getByRole('button', { name: 'Unmute microphone' });
  await goLive(page);
  expect(await outputPeak(page)).toBeGreaterThan(0.05); // the fake microphone's beeps
  await mute.click();
  expect(await outputPeak(page)).toBe(0);

  await dock(page).getByRole('button', { name: 'Stop Live' }).click();
  await goLive(page);
  expect(await outputPeak(page)).toBe(0);
  await unmute.click();
  expect(await outputPeak(page)).toBeGreaterThan(0.05);
});

test('a saved recording knows its duration and can be sought to its middle', async ({ page }) => {
  // When the recorder started and stopped, as the page's clock saw it.
  await page.addInitScript(() => {
    const marks: Record<string, number> = {};
    (window as unknown as { recorderMarks: typeof marks }).recorderMarks = marks;
    const { start, stop } = MediaRecorder.prototype;
    // Marked at the calls: the recorder takes frames from its start() to its stop(), while its
    // events can come late on a busy page.
    MediaRecorder.prototype.start = function (this: MediaRecorder, ...args: [number?]) {
      marks.start = performance.now();
      return start.apply(this, args);
    };
    MediaRecorder.prototype.stop = function (this: MediaRecorder) {
      marks.stop = performance.now();
      return stop.apply(this);
    };
  });
  await openStudio(page);
  await goLive(page);
  await dock(page).getByRole('button', { name: 'Rec' }).click();
  await expect(page.locator('.rec-badge')).toHaveText('REC 00:03', { timeout: 6000 });
  const downloading = page.waitForEvent('download');
  await dock(page).getByRole('button', { name: 'Stop', exact: true }).click();
  const file = await saved(await downloading);
  expectWebmWithVideo(file.bytes);
  expect(file.bytes.includes('A_OPUS')).toBe(true);
  const recordedSeconds = await page.evaluate(() => {
    const marks = (window as unknown as { recorderMarks: { start: number; stop: number } }).recorderMarks;
    return (marks.stop - marks.start) / 1000;
  });

  const played = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const video = document.createElement('video');
    video.muted = true;
    video.src = URL.createObjectURL(new Blob([bytes], { type: 'video/webm' }));
    await new Promise((resolve, reject) => {
      video.onloadedmetadata = resolve;
      video.onerror = () => reject(new Error('the file does not load'));
    });
    const duration = video.duration;
    const seekable = video.seekable.length > 0 ? video.seekable.end(0) : 0;
    if (!Number.isFinite(duration)) return { duration: String(duration), seekable, brightest: 0 };
    video.currentTime = duration / 2;
    await new Promise((resolve) => (video.onseeked = resolve));
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(video, 0, 0);
    // The portrait tile in the middle of the stage is bright; a missing frame draws nothing.
    const centre = ctx.getImageData(canvas.width / 2 - 40, canvas.height / 2 - 40, 80, 80).data;
    return { duration, seekable, brightest: Math.max(...centre) };
  }, file.bytes.toString('base64'));
  expect(typeof played.duration).toBe('number');
  const duration = played.duration as number;
  expect(Math.abs(duration - recordedSeconds), `file ${duration} s, recorded ${recordedSeconds} s`).toBeLessThan(0.3);
  expect(played.seekable).toBeCloseTo(duration, 1);
  expect(played.brightest).toBeGreaterThan(40);
});
