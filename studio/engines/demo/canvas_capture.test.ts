import { describe, expect, it } from 'vitest';
import { FramePacer, captureCanvas, chromiumRelease, type CaptureScope } from './canvas_capture';
import { FakeCanvas } from './demo.fakes';

/** Frames taken from refreshes at the given times (ms). */
function taken(times: number[], fps = 30): number[] {
  const pacer = new FramePacer(fps);
  return times.filter((t) => pacer.take(t));
}

const every = (interval: number, until: number, jitter = 0) =>
  Array.from({ length: Math.round(until / interval) }, (_, i) => i * interval + (i % 2 ? jitter : -jitter));

describe('frame pacing', () => {
  it.each([
    ['60 Hz refreshes', every(1000 / 60, 2000), 60],
    ['45 Hz refreshes with jitter', every(1000 / 45, 2000, 3), 60],
    ['30 Hz refreshes', every(1000 / 30, 2000), 60],
    ['144 Hz refreshes', every(1000 / 144, 2000), 60],
  ])('%s give 30 frames a second', (_, times, count) => {
    expect(taken(times)).toHaveLength(count);
  });

  it('refreshes slower than 30 Hz each give a frame', () => {
    expect(taken(every(40, 2000))).toHaveLength(50);
  });

  it('after a stall the cadence restarts instead of bursting', () => {
    const frames = taken([0, 33.4, 66.7, 1000, 1016.7, 1033.4, 1050, 1066.7]);
    expect(frames).toEqual([0, 33.4, 66.7, 1000, 1033.4, 1066.7]);
  });
});

class FakeFrame {
  closed = false;
  constructor(
    readonly source: unknown,
    readonly init: VideoFrameInit,
  ) {}
  close() {
    this.closed = true;
  }
}

const QT_WEBENGINE_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
const CHROME_156_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/156.0.7000.0 Safari/537.36';
const FIREFOX_UA = 'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0';

function generatorScope(userAgent = QT_WEBENGINE_UA) {
  const writes: { frame: FakeFrame; settle: (ok: boolean) => void }[] = [];
  class Generator {
    kind = 'video';
    writable = {
      getWriter: () => ({
        write: (frame: FakeFrame) =>
          new Promise<void>((resolve, reject) =>
            writes.push({ frame, settle: (ok) => (ok ? resolve() : reject(new Error('InvalidStateError'))) }),
          ),
      }),
    };
  }
  class Stream {
    constructor(readonly tracks: unknown[]) {}
  }
  const scope = {
    MediaStreamTrackGenerator: Generator,
    VideoFrame: FakeFrame,
    MediaStream: Stream,
    navigator: { userAgent },
  } as unknown as CaptureScope;
  return { scope, writes };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('canvas capture', () => {
  it('hands the generator frames of the canvas, paced, with rising timestamps, one write at a time', async () => {
    const { scope, writes } = generatorScope();
    const canvas = new FakeCanvas(1280, 720);
    const capture = captureCanvas(canvas as unknown as HTMLCanvasElement, 30, scope);
    expect((capture.stream as unknown as { tracks: unknown[] }).tracks).toHaveLength(1);
    capture.frameDrawn(0);
    capture.frameDrawn(16.7); // not due
    capture.frameDrawn(33.4); // due, but the first write is still pending: dropped
    expect(writes).toHaveLength(1);
    expect(writes[0].frame.source).toBe(canvas);
    writes[0].settle(true);
    await flush();
    expect(writes[0].frame.closed).toBe(true);
    capture.frameDrawn(66.7);
    expect(writes.map((w) => w.frame.init.timestamp)).toEqual([0, 66700]);
    expect(canvas.captureRates).toEqual([]);
  });

  it('stops writing once a write fails (the track was stopped)', async () => {
    const { scope, writes } = generatorScope();
    const capture = captureCanvas(new FakeCanvas(4, 4) as unknown as HTMLCanvasElement, 30, scope);
    capture.frameDrawn(0);
    writes[0].settle(false);
    await flush();
    expect(writes[0].frame.closed).toBe(true);
    capture.frameDrawn(100);
    expect(writes).toHaveLength(1);
  });

  it.each([
    ['Chromium 102 (the desktop host)', 'generator', QT_WEBENGINE_UA, true],
    ['Chromium 126', 'generator', CHROME_156_UA.replace('156.', '126.'), true],
    ['Chromium 127', 'captureStream', CHROME_156_UA.replace('156.', '127.'), true],
    ['current Chromium', 'captureStream', CHROME_156_UA, true],
    ['a browser that is not Chromium', 'captureStream', FIREFOX_UA, true],
    ['Chromium 102 without a track generator', 'captureStream', QT_WEBENGINE_UA, false],
  ])('%s takes the %s road', (_, road, userAgent, hasGenerator) => {
    const { scope, writes } = generatorScope(userAgent);
    if (!hasGenerator) delete scope.MediaStreamTrackGenerator;
    const canvas = new FakeCanvas(4, 4);
    const capture = captureCanvas(canvas as unknown as HTMLCanvasElement, 30, scope);
    expect(capture.inPage).toBe(road === 'generator');
    capture.frameDrawn(0);
    expect(canvas.captureRates).toEqual(road === 'captureStream' ? [30] : []);
    expect(writes).toHaveLength(road === 'generator' ? 1 : 0);
  });

  it.each([
    [QT_WEBENGINE_UA, 102],
    [CHROME_156_UA, 156],
    ['Mozilla/5.0 (X11; Linux x86_64) Chromium/99.0.4844.0 Chrome/99.0.4844.0', 99],
    [FIREFOX_UA, null],
    [undefined, null],
  ])('reads the Chromium release from %s', (userAgent, release) => {
    expect(chromiumRelease(userAgent)).toBe(release);
  });
});
