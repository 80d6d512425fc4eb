import { describe, expect, it } from 'vitest';
import { FramePacer, captureCanvas, type CaptureScope } from './canvas_capture';
import { FakeCanvas } from './demo_fakes';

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

function generatorScope() {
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

  it('uses the canvas’s own capture stream where there is no track generator', () => {
    const canvas = new FakeCanvas(4, 4);
    const capture = captureCanvas(canvas as unknown as HTMLCanvasElement, 30, {
      MediaStream: class {},
    } as unknown as CaptureScope);
    expect(canvas.captureRates).toEqual([30]);
    expect(() => capture.frameDrawn(0)).not.toThrow();
  });
});
