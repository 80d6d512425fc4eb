import { expect, test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { createServer, type Server } from 'node:net';
import {
  freshDataHome,
  launchHost,
  onDisplay,
  startHost,
  studioWindowId,
  windowGeometry,
  type RunningHost,
} from '../support/host_process';
import { PERSON_POINTS, WALL, WALL_POINTS, personCameraFile } from '../support/person_camera.mjs';
import { DEMO_BACKGROUND_UNAVAILABLE } from '../../../studio/core/controller/look_updates';
import { startGpuWorker } from '../workers/gpu_worker';

// The real `nuvora` binary under Xvfb, driven over the DevTools protocol. Chromium 102 inside Qt
// WebEngine lacks what locator actionability needs, so these tests use evaluate, keyboard and screenshots.

test.describe.configure({ mode: 'serial' });

test.describe('the studio window', () => {
  let host: RunningHost;

  test.beforeAll(async () => {
    host = await startHost({ windowManager: true });
    await host.page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
  });

  test.afterAll(async () => {
    await host?.quit();
  });

  test('serves the interface from the app scheme and mounts it into #root', async () => {
    const page = host.page;
    expect(page.url()).toBe('nuvora://localhost/index.html');
    expect(await page.title()).toBe('Nuvora');
    const entry = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      secure: window.isSecureContext,
      hasMedia: typeof navigator.mediaDevices?.getUserMedia === 'function',
      inlineScripts: [...document.scripts].filter((s) => !s.src).length,
    }));
    expect(entry).toEqual({ lang: 'en', secure: true, hasMedia: true, inlineScripts: 0 });
  });

  test('answers get_platform_info and rejects any other command in the page', async () => {
    const replies = await host.page.evaluate(async () => {
      type Host = { invoke(c: string, a: string, done: (r: string) => void): void };
      const w = window as unknown as {
        qt: { webChannelTransport: unknown };
        QWebChannel: new (t: unknown, cb: (ch: { objects: { host: Host } }) => void) => unknown;
      };
      const hostObject = await new Promise<Host>(
        (resolve) => new w.QWebChannel(w.qt.webChannelTransport, (ch) => resolve(ch.objects.host)),
      );
      const call = (name: string, args: string) =>
        new Promise<string>((resolve) => hostObject.invoke(name, args, resolve));
      return {
        info: await call('get_platform_info', '{}'),
        withArgs: await call('get_platform_info', '{"extra":[1,2,3]}'),
        unknown: await call('open_settings', '{}'),
      };
    });
    expect(JSON.parse(replies.info)).toEqual({ ok: true, value: { arch: 'x86_64', native: true, os: 'linux' } });
    expect(replies.info).toBe('{"ok":true,"value":{"arch":"x86_64","native":true,"os":"linux"}}');
    expect(replies.withArgs).toBe(replies.info);
    expect(JSON.parse(replies.unknown)).toEqual({ ok: false, error: 'Unknown command: open_settings' });
    // The page's own wrapper turns the refusal into a rejected promise; the window stays.
    const rejected = await host.page.evaluate(async () => {
      const w = window as unknown as {
        qt: { webChannelTransport: unknown };
        QWebChannel: new (
          t: unknown,
          cb: (ch: { objects: { host: { invoke(c: string, a: string, d: (r: string) => void): void } } }) => void,
        ) => unknown;
      };
      return new Promise<string>(
        (resolve) => new w.QWebChannel(w.qt.webChannelTransport, (ch) => ch.objects.host.invoke('nope', '{}', resolve)),
      );
    });
    expect(JSON.parse(rejected).ok).toBe(false);
    expect(await host.page.evaluate(() => document.title)).toBe('Nuvora');
    expect(host.process.exitCode).toBeNull();
  });

  test('opens at 1340×840 and refuses to shrink below 960×640', async () => {
    const id = studioWindowId(host);
    expect(windowGeometry(host, id)).toEqual({ width: 1340, height: 840 });
    expect(await host.page.evaluate(() => [window.innerWidth, window.innerHeight])).toEqual([1340, 840]);
    expect(onDisplay(host, 'xprop', ['-id', id, 'WM_NORMAL_HINTS'])).toContain(
      'program specified minimum size: 960 by 640',
    );
    onDisplay(host, 'xdotool', ['windowsize', id, '500', '400']);
    await expect.poll(() => windowGeometry(host, id)).toEqual({ width: 960, height: 640 });
    onDisplay(host, 'xdotool', ['windowsize', id, '1340', '840']);
    await expect.poll(() => windowGeometry(host, id)).toEqual({ width: 1340, height: 840 });
  });

  test('stays on the app origin when the page tries to leave it', async () => {
    await host.page.evaluate(() => {
      window.location.href = 'http://127.0.0.1:9/elsewhere';
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(await host.page.evaluate(() => location.href)).toBe('nuvora://localhost/index.html');
  });

  test('keeps a screenshot of the running studio', async ({}, testInfo) => {
    const path = testInfo.outputPath('studio-window.png');
    onDisplay(host, 'import', ['-window', studioWindowId(host), path]);
    await testInfo.attach('studio window', { path, contentType: 'image/png' });
    // The whole inner window, with the studio painted into it (far more than the background colour).
    const [size, colours] = onDisplay(host, 'convert', [path, '-format', '%wx%h %k', 'info:']).split(' ');
    expect(size).toBe('1340x840');
    expect(Number(colours)).toBeGreaterThan(50);
  });
});

test('local storage survives quitting and restarting the program', async () => {
  const dataHome = freshDataHome();
  const first = await startHost({ dataHome });
  await first.page.waitForFunction(() => document.readyState === 'complete');
  const token = `kept-${Date.now()}`;
  await first.page.evaluate((value) => localStorage.setItem('nuvora.test.persistence', value), token);
  expect(await first.quit()).toBe(0);

  const second = await startHost({ dataHome });
  try {
    await second.page.waitForFunction(() => document.readyState === 'complete');
    expect(await second.page.evaluate(() => localStorage.getItem('nuvora.test.persistence'))).toBe(token);
  } finally {
    await second.quit();
  }
});

test('the window is dark before the interface paints', async ({}, testInfo) => {
  // A loopback development server that accepts and never answers: the page never paints, so what the
  // window shows is the host's own background.
  const silent: Server = createServer(() => undefined);
  await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const address = silent.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const host = await launchHost({ env: { NUVORA_DEV_URL: `http://127.0.0.1:${port}/` } });
  try {
    const id = await expect
      .poll(() => {
        try {
          return studioWindowId(host);
        } catch {
          return '';
        }
      })
      .not.toBe('')
      .then(() => studioWindowId(host));
    await new Promise((r) => setTimeout(r, 1500));
    const path = testInfo.outputPath('first-frame.png');
    onDisplay(host, 'import', ['-window', id, path]);
    const histogram = execFileSync('convert', [path, '-format', '%c', 'histogram:info:'], { encoding: 'utf8' });
    // Every pixel of the window is the dark background: not white, not black.
    const colours = histogram
      .trim()
      .split('\n')
      .map((line) => /#([0-9A-F]{6})/i.exec(line)?.[1]?.toUpperCase());
    expect(new Set(colours)).toEqual(new Set(['0A0B0E']));
  } finally {
    await host.quit();
    silent.close();
  }
});

test('going live with the camera puts the styled camera stream on the stage', async () => {
  const host = await startHost({ chromiumFlags: ['--use-fake-device-for-media-stream=fps=30'] });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
    expect(await page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('demo');
    // The stage plays the renderer's output at the renderer's size, with the camera's pictures in it.
    await expect
      .poll(() =>
        page.evaluate(() => {
          const video = document.querySelector<HTMLVideoElement>('video[data-stream="ai"]');
          return video && !video.paused ? video.videoWidth : 0;
        }),
      )
      .toBe(1280);
    expect(await page.evaluate(() => window.nuvoraStudio!.state.rawStream?.getVideoTracks().length)).toBe(1);
  } finally {
    await host.quit();
  }
});

test.describe('virtual backgrounds in the window', () => {
  // MediaPipe's segmenter takes its image input through WebGL, which this engine blocklists under
  // Xvfb; with the blocklist ignored (llvmpipe) the window uses it, without it the same model runs
  // in LiteRT's WebAssembly instead.
  const camera = personCameraFile();
  const flags = ['--use-fake-device-for-media-stream=fps=30', `--use-file-for-fake-video-capture=${camera}`];
  const near = (a: number[], b: number[], within: number) => a.every((v, i) => Math.abs(v - b[i]) < within);

  async function liveWithPerson(extra: string[]): Promise<RunningHost> {
    const host = await startHost({ chromiumFlags: [...flags, ...extra] });
    await host.page.waitForFunction(() => !!window.nuvoraStudio);
    await host.page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(() => host.page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
    return host;
  }

  function stagePixels(host: RunningHost, points: [number, number][]): Promise<number[][]> {
    return host.page.evaluate((at) => {
      const video = document.querySelector<HTMLVideoElement>('video[data-stream="ai"]')!;
      const canvas = document.createElement('canvas');
      canvas.width = 1280;
      canvas.height = 720;
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(video, 0, 0, 1280, 720);
      return at.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    }, points);
  }

  const wallShown = (host: RunningHost) =>
    stagePixels(host, WALL_POINTS).then((pixels) => pixels.every((p) => near(p, WALL.rgb, 40)));
  const wallGone = (host: RunningHost) =>
    stagePixels(host, WALL_POINTS).then((pixels) => pixels.every((p) => !near(p, WALL.rgb, 60)));

  test('a scene and an uploaded picture replace the wall, the person stays, Off restores it', async ({}, testInfo) => {
    const host = await liveWithPerson(['--ignore-gpu-blocklist']);
    try {
      const { page } = host;
      await expect.poll(() => wallShown(host), { timeout: 15_000 }).toBe(true);
      const person = await stagePixels(host, PERSON_POINTS);
      await page.evaluate(() => window.nuvoraStudio!.chooseScene({ id: 'bg-penthouse' } as never));
      // The toast comes at once and lasts 3.4 s; the model may take longer than that to load.
      await expect
        .poll(() => page.evaluate(() => window.nuvoraStudio!.state.toasts.map((t) => t.text)))
        .toContain('Background active: Luxury Penthouse');
      await expect.poll(() => wallGone(host), { timeout: 20_000 }).toBe(true);
      const kept = await stagePixels(host, PERSON_POINTS);
      kept.forEach((pixel, i) => expect(near(pixel, person[i], 24)).toBe(true));
      const path = testInfo.outputPath('window-scene.png');
      await page.screenshot({ path });

      await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        canvas.width = 320;
        canvas.height = 180;
        const ctx = canvas.getContext('2d')!;
        ctx.fillStyle = '#7A3CC8';
        ctx.fillRect(0, 0, 320, 180);
        return window.nuvoraStudio!.setCustomBackground({ name: 'violet.png', dataUrl: canvas.toDataURL() });
      });
      await expect
        .poll(() => stagePixels(host, WALL_POINTS).then((pixels) => pixels.every((p) => p[2] > p[1] + 60)))
        .toBe(true);

      await page.evaluate(() => window.nuvoraStudio!.setBackgroundEnabled(false));
      await expect.poll(() => wallShown(host), { timeout: 10_000 }).toBe(true);
    } finally {
      await host.quit();
    }
  });

  test('without WebGL a scene replaces the wall and the person stays, with no fall-back message', async ({}, testInfo) => {
    // The host's own flags: the engine blocklists WebGL under Xvfb, so the WebGL-free road runs.
    const host = await liveWithPerson([]);
    try {
      const { page } = host;
      expect(await page.evaluate(() => !!document.createElement('canvas').getContext('webgl'))).toBe(false);
      await expect.poll(() => wallShown(host), { timeout: 15_000 }).toBe(true);
      const person = await stagePixels(host, PERSON_POINTS);
      await page.evaluate(() => window.nuvoraStudio!.chooseScene({ id: 'bg-penthouse' } as never));
      await expect.poll(() => wallGone(host), { timeout: 30_000 }).toBe(true);
      const kept = await stagePixels(host, PERSON_POINTS);
      kept.forEach((pixel, i) => expect(near(pixel, person[i], 24)).toBe(true));
      await page.screenshot({ path: testInfo.outputPath('window-scene-without-webgl.png') });
      const texts = await page.evaluate(() => window.nuvoraStudio!.state.toasts.map((t) => t.text));
      expect(texts).not.toContain(DEMO_BACKGROUND_UNAVAILABLE);
      await page.evaluate(() => window.nuvoraStudio!.setBackgroundEnabled(false));
      await expect.poll(() => wallShown(host), { timeout: 10_000 }).toBe(true);
    } finally {
      await host.quit();
    }
  });
});

test.describe('a live session in the window', () => {
  let host: RunningHost;

  test.beforeAll(async () => {
    host = await startHost({ windowManager: true, chromiumFlags: ['--use-fake-device-for-media-stream=fps=30'] });
    // Saved files are kept in the page, read from the link's address at once: the studio releases
    // that address 3 s after the save, and a busy machine may read it back later than that.
    await host.page.addInitScript(() => {
      const kept: Promise<Blob>[] = [];
      (window as unknown as { savedFiles: Promise<Blob>[] }).savedFiles = kept;
      HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
        if (!this.download) return;
        const href = this.href;
        kept.push(
          new Promise((resolve, reject) => {
            const request = new XMLHttpRequest();
            request.responseType = 'blob';
            request.onload = () => resolve(request.response as Blob);
            request.onerror = () => reject(new Error(`could not read ${href}`));
            request.open('GET', href);
            request.send();
          }),
        );
      };
    });
    await host.page.reload();
    await host.page.waitForFunction(() => !!window.nuvoraStudio);
  });

  test.afterAll(async () => {
    await host?.quit();
  });

  const page = () => host.page;
  const state = () => page().evaluate(() => window.nuvoraStudio!.state.telemetry.state);

  /** A real mouse click at the centre of the dock button with this accessible label or text. */
  async function clickDock(name: string): Promise<void> {
    const centreOf = () =>
      page().evaluate((label) => {
        const dock = document.querySelector('nav[aria-label="Camera studio controls"]')!;
        const button = [...dock.querySelectorAll('button')].find(
          (candidate) => candidate.getAttribute('aria-label') === label || candidate.textContent?.trim() === label,
        )!;
        const box = button.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }, name);
    // As a user does: aim once the button has stopped moving (the blocks above the dock settle as
    // the session starts on a busy machine).
    let centre = await centreOf();
    await expect
      .poll(async () => {
        const previous = centre;
        await new Promise((resolve) => setTimeout(resolve, 150));
        centre = await centreOf();
        return centre.x === previous.x && centre.y === previous.y;
      })
      .toBe(true);
    await page().mouse.click(centre.x, centre.y);
  }

  async function goLive(): Promise<void> {
    await page().evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(state).toBe('live');
  }

  const rawPlaying = () =>
    page().evaluate(() => {
      const video = document.querySelector<HTMLVideoElement>('video[data-stream="raw"]');
      return video && video.srcObject && !video.paused ? video.videoWidth : 0;
    });

  test('the raw view shows the camera again after the focus view', async () => {
    await goLive();
    await clickDock('Raw');
    await expect.poll(rawPlaying).toBeGreaterThan(0);
    await page().keyboard.press('f');
    await expect.poll(() => page().evaluate(() => window.nuvoraStudio!.state.obsMode)).toBe(true);
    await page().keyboard.press('Escape');
    await expect.poll(rawPlaying).toBeGreaterThan(0);
    await clickDock('AI Cam');
  });

  for (const size of [
    { width: 1340, height: 840 },
    { width: 960, height: 640 },
  ]) {
    test(`at ${size.width}×${size.height} Stop Live takes a click right after three toasts`, async ({}, testInfo) => {
      const id = studioWindowId(host);
      onDisplay(host, 'xdotool', ['windowsize', id, String(size.width), String(size.height)]);
      await expect.poll(() => windowGeometry(host, id)).toEqual(size);
      if ((await state()) !== 'live') await goLive();
      for (const key of ['Alt+0', 'Alt+6', 'Alt+4']) await page().keyboard.press(key);
      await expect.poll(() => page().evaluate(() => document.querySelectorAll('.toast-stack .toast').length)).toBe(3);
      const path = testInfo.outputPath(`toasts-${size.width}x${size.height}.png`);
      onDisplay(host, 'import', ['-window', id, path]);
      await clickDock('Stop Live');
      await expect.poll(state).toBe('idle');
    });
  }

  // Chromium 102 here sometimes never ends a seek in a freshly saved recording under a loaded run
  // (the test says so after 15 s); one more try tells that apart from a recording that cannot be sought.
  test.describe(() => {
    test.describe.configure({ retries: 1 });
    test('a recording saved in the window knows its duration and can be sought', async () => {
      const id = studioWindowId(host);
      onDisplay(host, 'xdotool', ['windowsize', id, '1340', '840']);
      // The click goes where the button is once the page has its new size, not where it was before,
      // and once the toasts of the earlier tests have gone (the stack moves the dock as it changes).
      await expect.poll(() => windowGeometry(host, id)).toEqual({ width: 1340, height: 840 });
      await expect.poll(() => page().evaluate(() => window.innerWidth)).toBe(1340);
      await expect.poll(() => page().evaluate(() => document.querySelectorAll('.toast').length)).toBe(0);
      await goLive();
      await expect.poll(() => page().evaluate(() => window.nuvoraStudio!.state.aiStream !== null)).toBe(true);
      await expect.poll(() => page().evaluate(() => document.querySelectorAll('.toast').length)).toBe(1);
      await clickDock('Rec');
      await expect.poll(() => page().evaluate(() => window.nuvoraStudio!.state.recording)).toBe(true);
      await expect
        .poll(() => page().evaluate(() => window.nuvoraStudio!.state.recordSeconds))
        .toBeGreaterThanOrEqual(2);
      await clickDock('Stop');
      const played = await expect
        .poll(() => page().evaluate(() => (window as unknown as { savedFiles: Promise<Blob>[] }).savedFiles.length))
        .toBe(1)
        .then(() =>
          page().evaluate(async () => {
            // Attached and preloading: this engine loads nothing more for a detached element.
            const video = document.createElement('video');
            video.muted = true;
            video.preload = 'auto';
            document.body.append(video);
            const file = await (window as unknown as { savedFiles: Promise<Blob>[] }).savedFiles[0];
            video.src = URL.createObjectURL(file);
            await new Promise((resolve, reject) => {
              video.onloadedmetadata = resolve;
              video.onerror = () => reject(new Error('the file does not load'));
              setTimeout(() => reject(new Error('the file gave no metadata within 15 s')), 15_000);
            });
            const duration = video.duration;
            if (!Number.isFinite(duration)) return { duration: -1, shown: 0 };
            video.currentTime = duration / 2;
            // The seek has ended when the element says so, whether or not its event was seen.
            await new Promise((resolve, reject) => {
              const started = performance.now();
              video.onseeked = resolve;
              const look = () => {
                if (!video.seeking) return resolve(undefined);
                if (performance.now() - started > 15_000) return reject(new Error('the seek did not end within 15 s'));
                setTimeout(look, 50);
              };
              setTimeout(look, 50);
            });
            const shown = video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA ? video.videoWidth : 0;
            video.remove();
            return { duration, shown };
          }),
        );
      expect(played.duration).toBeGreaterThan(1.5);
      expect(played.duration).toBeLessThan(4);
      expect(played.shown).toBeGreaterThan(0);
    });
  });
});

test('going live on a GPU worker in the host: Chromium 102 encodes the fast path’s frames in its worker', async () => {
  const worker = await startGpuWorker({ gpu: 'Stand-in RTX', wsFastPath: true, backend: true });
  const host = await startHost({ chromiumFlags: ['--use-fake-device-for-media-stream=fps=30'] });
  try {
    const page = host.page;
    await page.waitForFunction(() => !!window.nuvoraStudio);
    // The user points the studio at a backend (the stand-in plays it) that offers the GPU worker.
    await page.evaluate((vpsUrl) => {
      const studio = window.nuvoraStudio!;
      studio.saveSettings({ ...studio.state.settings, vpsUrl });
    }, worker.url);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.engineMode)).toBe('decart');
    await page.evaluate(() => window.nuvoraStudio!.goLive());
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
    const frames = () => worker.socketLog.filter((entry) => typeof entry !== 'string');
    await expect.poll(() => frames().length, { timeout: 15_000 }).toBeGreaterThan(10);
    expect(frames()[0]).toEqual({ width: 320, height: 180 });
    const toasts = await page.evaluate(() => window.nuvoraStudio!.state.toasts.map((toast) => toast.text));
    expect(toasts).toContain('1080p GPU WebRTC connected on Stand-in RTX (Primary Face Lock active)');
    // Resource timing lists nothing of the app scheme here; the page's workers show the encoder.
    const encoderWorkers = page.workers().filter((w) => w.url().includes('frame_encoder_worker'));
    expect(encoderWorkers).toHaveLength(1);
    await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.resolution)).toBe('320x180');
  } finally {
    await host.quit();
    await worker.close();
  }
});
