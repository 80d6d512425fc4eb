import { describe, expect, it } from 'vitest';
import type { BandTimings, FromWorker, ToWorker } from './camera_messages';
import { CameraPipeline, type CameraPipelineOptions, type ProcessedFrame, type WorkerLike } from './camera_pipeline';
import type { PersonSegmenter, PersonSegmenterOptions } from '../background/person_segmenter';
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

/** A segmenter that wants every frame while `ready`; the test hands out masks and failures. */
class FakeSegmenter {
  offered: string[] = [];
  started = 0;
  stopped = 0;
  ready = true;
  constructor(readonly options: PersonSegmenterOptions) {}
  start() {
    this.started += 1;
  }
  wants() {
    return this.ready;
  }
  offer(frame: VideoFrame) {
    this.offered.push((frame as unknown as FakeFrame).name);
    return true;
  }
  stop() {
    this.stopped += 1;
  }
}

function setup(workerCount?: number, extra: Partial<CameraPipelineOptions> = {}) {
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
    ...extra,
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

describe('camera pipeline with a background', () => {
  function backgroundSetup() {
    const segmenters: FakeSegmenter[] = [];
    const failures: string[] = [];
    let shown = 0;
    const rig = setup(2, {
      onBackgroundShown: () => (shown += 1),
      createSegmenter: (options) => {
        const segmenter = new FakeSegmenter(options);
        segmenters.push(segmenter);
        return segmenter as unknown as PersonSegmenter;
      },
      onBackgroundFailed: (message) => failures.push(message),
    });
    rig.ready();
    rig.pipeline.setLook(LOOK);
    // 8×6 pixels: row y holds the value y in every channel, so each band's rows are recognisable.
    const picture = Uint8ClampedArray.from({ length: 8 * 6 * 4 }, (_, i) => Math.floor(i / 32));
    return { ...rig, segmenters, failures, picture, shown: () => shown };
  }
  const rowsOf = (message: { pixels: ArrayBuffer | null }) =>
    message.pixels ? [...new Set(new Uint8Array(message.pixels))] : null;

  it('loads the segmenter with the first picture only and gives each worker its own rows', () => {
    const { pipeline, workers, segmenters, picture } = backgroundSetup();
    expect(segmenters).toHaveLength(0);
    pipeline.setBackground(picture);
    pipeline.setBackground(picture);
    expect(segmenters.map((s) => s.started)).toEqual([1]);
    expect(workers.map((w) => rowsOf(w.of('background').at(-1)!))).toEqual([
      [0, 1, 2, 3],
      [4, 5],
    ]);
    pipeline.setBackground(null);
    expect(workers.map((w) => w.of('background').at(-1)!.pixels)).toEqual([null, null]);
  });

  it('offers the segmenter its own copy of frames it wants, and sends every mask to every worker', async () => {
    const { pipeline, workers, segmenters, picture, push } = backgroundSetup();
    await push('before');
    workers.forEach((w) => w.finish());
    expect(segmenters).toHaveLength(0);
    pipeline.setBackground(picture);
    const segmenter = segmenters[0];
    segmenter.ready = false;
    await push('busy');
    workers.forEach((w) => w.finish());
    segmenter.ready = true;
    const taken = await push('taken');
    expect(segmenter.offered).toEqual(["taken'"]);
    expect(taken.closed).toBe(true);
    const data = new Uint8Array([1, 2, 3, 4]);
    segmenter.options.onMask({ width: 2, height: 2, data });
    const masks = workers.map((w) => w.of('mask').at(-1)!);
    expect(masks.map((m) => [...m.data])).toEqual([
      [1, 2, 3, 4],
      [1, 2, 3, 4],
    ]);
    expect(masks[0].data).not.toBe(masks[1].data); // each is transferred to its own worker
  });

  it('says a background is shown with its first mask, once per background', () => {
    const { pipeline, segmenters, picture, shown } = backgroundSetup();
    pipeline.setBackground(picture);
    expect(shown()).toBe(0);
    const mask = () => segmenters[0].options.onMask({ width: 2, height: 2, data: new Uint8Array(4) });
    mask();
    mask();
    expect(shown()).toBe(1);
    pipeline.setBackground(null);
    mask();
    pipeline.setBackground(picture);
    mask();
    expect(shown()).toBe(2);
  });

  it('falls back to the room when the segmenter fails, and loads it no more', () => {
    const { pipeline, workers, segmenters, failures, picture } = backgroundSetup();
    pipeline.setBackground(picture);
    segmenters[0].options.onFailed('no WebGL');
    expect(failures).toEqual(['no WebGL']);
    expect(workers.map((w) => w.of('background').at(-1)!.pixels)).toEqual([null, null]);
    pipeline.setBackground(picture);
    expect(segmenters).toHaveLength(1);
  });
});
