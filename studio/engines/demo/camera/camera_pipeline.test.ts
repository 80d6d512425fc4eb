import { describe, expect, it } from 'vitest';
import type { BandTimings, FromWorker, ToWorker } from './camera_messages';
import { CameraPipeline, type ProcessedFrame, type WorkerLike } from './camera_pipeline';
import { FakeTrack } from '../demo.fakes';
import { contrastStage } from '../look/filter_functions';

class FakeFrame {
  closed = false;
  constructor(readonly name: string) {}
  clone(): FakeFrame {
    return new FakeFrame(`${this.name}'`);
  }
  close(): void {
    this.closed = true;
  }
}

class FakeWorker implements WorkerLike {
  posted: ToWorker[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FromWorker>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: ToWorker): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(message: FromWorker): void {
    this.onmessage?.({ data: message } as MessageEvent<FromWorker>);
  }
  of<T extends ToWorker['type']>(type: T) {
    return this.posted.filter((m) => m.type === type) as Extract<ToWorker, { type: T }>[];
  }
  /** Answers the last frame it was given with its band. */
  finish(path: BandTimings['path'] = 'rgbx'): void {
    const frame = this.of('frame').at(-1)!;
    const config = this.of('configure').at(-1)!;
    const timings: BandTimings = { copy: 1, kernel: 1, total: 2, path, kernelKind: 'simd' };
    const pixels = new ArrayBuffer(config.width * config.bandHeight * 4);
    this.reply({
      type: 'band',
      generation: frame.generation,
      seq: frame.seq,
      bandY: config.bandY,
      bandHeight: config.bandHeight,
      pixels,
      timings,
    });
  }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const LOOK = { stages: [contrastStage(1.2)], tint: null };

function setup(workerCount?: number) {
  const workers: FakeWorker[] = [];
  const done: ProcessedFrame[] = [];
  let feed!: ReadableStreamDefaultController<VideoFrame>;
  const frames = new ReadableStream<VideoFrame>({ start: (controller) => void (feed = controller) });
  const pipeline = new CameraPipeline({
    width: 8,
    height: 6,
    workers: workerCount,
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    openFrames: () => frames,
    makeImage: (pixels, width, height) =>
      ({ data: new Uint8ClampedArray(pixels), width, height }) as unknown as ImageData,
    onFrame: (frame) => done.push(frame),
  });
  const camera = new FakeTrack('video');
  expect(pipeline.start(camera as unknown as MediaStreamTrack)).toBe(true);
  const push = async (name: string) => {
    const frame = new FakeFrame(name);
    feed.enqueue(frame as unknown as VideoFrame);
    await tick();
    return frame;
  };
  const ready = () => workers.forEach((w) => w.reply({ type: 'ready' }));
  return { pipeline, workers, done, camera, push, ready };
}

describe('camera pipeline', () => {
  it('splits the picture into even-height bands, one per worker', () => {
    const { workers } = setup(2);
    expect(workers.map((w) => w.of('configure')[0])).toMatchObject([
      { width: 8, height: 6, bandY: 0, bandHeight: 4 },
      { width: 8, height: 6, bandY: 4, bandHeight: 2 },
    ]);
  });

  it('drops frames until every worker is ready and a look is set', async () => {
    const { pipeline, workers, push, ready } = setup(2);
    const early = await push('early');
    ready();
    const lookless = await push('lookless');
    pipeline.setLook(LOOK);
    await push('first');
    expect([early.closed, lookless.closed]).toEqual([true, true]);
    expect(workers.map((w) => w.of('frame').map((m) => (m.frame as unknown as FakeFrame).name))).toEqual([
      ["first'"],
      ["first'"],
    ]);
  });

  it('hands each worker its own copy of a frame and completes the frame when every band is back', async () => {
    const { pipeline, workers, done, push, ready } = setup(2);
    ready();
    pipeline.setLook(LOOK);
    const frame = await push('a');
    expect(frame.closed).toBe(true);
    expect(workers[0].of('look')[0]).toMatchObject({ generation: pipeline.generation, stages: LOOK.stages });
    workers[1].finish();
    expect(pipeline.latest).toBeNull();
    workers[0].finish();
    expect(pipeline.latest!.bands.map((b) => [b.y, b.image.height])).toEqual([
      [4, 2],
      [0, 4],
    ]);
    expect(pipeline.latest!.generation).toBe(pipeline.generation);
    expect(done).toHaveLength(1);
  });

  it('keeps only the newest waiting frame while the workers are busy', async () => {
    const { pipeline, workers, push, ready } = setup(1);
    ready();
    pipeline.setLook(LOOK);
    await push('a');
    const b = await push('b');
    const c = await push('c');
    expect([b.closed, c.closed]).toEqual([true, false]);
    workers[0].finish();
    expect(workers[0].of('frame').map((m) => (m.frame as unknown as FakeFrame).name)).toEqual(["a'", "c'"]);
    expect(c.closed).toBe(true);
  });

  it('returns the previous frame’s buffers to their workers', async () => {
    const { pipeline, workers, push, ready } = setup(1);
    ready();
    pipeline.setLook(LOOK);
    await push('a');
    workers[0].finish();
    const first = pipeline.latest!.bands[0].image.data.buffer;
    await push('b');
    workers[0].finish();
    expect(workers[0].of('recycle').map((m) => m.pixels)).toEqual([first]);
  });

  it('a failed worker stops the filtering', async () => {
    const { pipeline, workers, push, ready } = setup(1);
    ready();
    pipeline.setLook(LOOK);
    await push('a');
    const waiting = await push('b');
    workers[0].reply({ type: 'failed', message: 'no memory' });
    const later = await push('c');
    expect(pipeline.failed).toBe(true);
    expect([waiting.closed, later.closed]).toEqual([true, true]);
  });

  it('falls back to one whole-frame worker when frames must be drawn to be read', async () => {
    const { pipeline, workers, push, ready } = setup();
    ready();
    pipeline.setLook(LOOK);
    await push('a');
    workers.forEach((w) => w.finish('drawn'));
    expect(workers.map((w) => w.terminated)).toEqual([true, true, false]);
    expect(workers[2].of('configure')[0]).toMatchObject({ bandY: 0, bandHeight: 6 });
    expect(workers[2].of('look')[0]).toMatchObject({ generation: pipeline.generation });
    expect(pipeline.latest!.bands).toHaveLength(2); // the frame already filtered stays usable
  });

  it('stop ends the camera copy, the workers and the frame reading', async () => {
    const { pipeline, workers, camera, push, ready } = setup(2);
    ready();
    pipeline.stop();
    await tick();
    await expect(push('late')).rejects.toThrow(); // the frame stream was cancelled
    expect(camera.clones[0].stopped).toBe(true);
    expect(camera.stopped).toBe(false);
    expect(workers.every((w) => w.terminated)).toBe(true);
    expect(pipeline.running).toBe(false);
  });
});
