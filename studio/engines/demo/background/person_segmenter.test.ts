import { describe, expect, it } from 'vitest';
import type { FromSegmenter, ToSegmenter } from './segmenter_messages';
import { MASK_INTERVAL_MS, PersonSegmenter, type SegmenterWorkerLike } from './person_segmenter';
import type { PersonMask } from './composite';

class FakeWorker implements SegmenterWorkerLike {
  sent: ToSegmenter[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FromSegmenter>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: ToSegmenter) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: FromSegmenter) {
    this.onmessage?.({ data: message } as MessageEvent<FromSegmenter>);
  }
  get frames() {
    return this.sent.filter((m) => m.type === 'frame').length;
  }
}

const frame = () => ({ close() {} }) as unknown as VideoFrame;
const mask = { type: 'mask', width: 2, height: 1, data: new Uint8Array([0, 255]), ms: 9 } as const;

function setup() {
  const worker = new FakeWorker();
  const clock = { now: 1000 };
  const masks: PersonMask[] = [];
  const failures: string[] = [];
  const segmenter = new PersonSegmenter({
    createWorkers: [() => worker],
    now: () => clock.now,
    onMask: (m) => masks.push(m),
    onFailed: (message) => failures.push(message),
  });
  segmenter.start();
  return { worker, clock, masks, failures, segmenter };
}

describe('PersonSegmenter', () => {
  it('loads the model at the mask size and takes no frame before it is ready', () => {
    const { worker, segmenter } = setup();
    expect(worker.sent).toEqual([{ type: 'load', width: 256, height: 144 }]);
    expect(segmenter.offer(frame(), 0)).toBe(false);
    segmenter.start(); // a second start loads nothing more
    expect(worker.sent).toHaveLength(1);
  });

  it('keeps one frame in flight and at most one per interval, and hands every mask on', () => {
    const { worker, clock, masks, segmenter } = setup();
    worker.reply({ type: 'ready', loadMs: 600 });
    expect(segmenter.offer(frame(), 0)).toBe(true);
    clock.now += MASK_INTERVAL_MS * 2;
    expect(segmenter.offer(frame(), 0)).toBe(false); // still busy with the first
    worker.reply(mask);
    expect(masks).toEqual([{ width: 2, height: 1, data: mask.data }]);
    expect(segmenter.offer(frame(), 0)).toBe(true);
    worker.reply(mask);
    clock.now += MASK_INTERVAL_MS - 1;
    expect(segmenter.offer(frame(), 0)).toBe(false); // too soon after the last
    clock.now += 1;
    expect(segmenter.offer(frame(), 0)).toBe(true);
    expect(worker.frames).toBe(3);
  });

  it.each([
    ['the model failing to load', (w: FakeWorker) => w.reply({ type: 'failed', message: 'no model' }), 'no model'],
    ['the worker dying', (w: FakeWorker) => w.onerror?.({ message: 'boom' } as ErrorEvent), 'boom'],
  ])('reports %s once, stops the worker and takes no more frames', (_, breakIt, message) => {
    const { worker, failures, segmenter } = setup();
    worker.reply({ type: 'ready', loadMs: 600 });
    breakIt(worker);
    breakIt(worker);
    expect(failures).toEqual([message]);
    expect(worker.terminated).toBe(true);
    expect(segmenter.offer(frame(), 0)).toBe(false);
    segmenter.start();
    expect(worker.sent.filter((m) => m.type === 'load')).toHaveLength(1);
  });
});

describe('PersonSegmenter roads', () => {
  function twoRoads() {
    const first = new FakeWorker();
    const second = new FakeWorker();
    const masks: PersonMask[] = [];
    const failures: string[] = [];
    const segmenter = new PersonSegmenter({
      createWorkers: [() => first, () => second],
      now: () => 0,
      onMask: (m) => masks.push(m),
      onFailed: (message) => failures.push(message),
    });
    segmenter.start();
    return { first, second, masks, failures, segmenter };
  }

  it.each([
    ['cannot load', (w: FakeWorker) => w.reply({ type: 'failed', message: 'No WebGL' })],
    ['dies', (w: FakeWorker) => w.onerror?.({ message: 'boom' } as ErrorEvent)],
  ])('moves to the next road when the first %s, and ignores the first from then on', (_, breakIt) => {
    const { first, second, masks, failures, segmenter } = twoRoads();
    breakIt(first);
    expect(first.terminated).toBe(true);
    expect(second.sent).toEqual([{ type: 'load', width: 256, height: 144 }]);
    first.reply({ type: 'ready', loadMs: 1 });
    first.reply(mask);
    expect(segmenter.loaded).toBe(false);
    expect(masks).toEqual([]);
    second.reply({ type: 'ready', loadMs: 1 });
    expect(segmenter.offer(frame(), 0)).toBe(true);
    second.reply(mask);
    expect(masks).toHaveLength(1);
    expect(failures).toEqual([]);
  });

  it('takes frames again on the next road when the first fails with a frame in flight', () => {
    const { first, second, segmenter } = twoRoads();
    first.reply({ type: 'ready', loadMs: 1 });
    expect(segmenter.offer(frame(), 0)).toBe(true);
    first.reply({ type: 'failed', message: 'lost context' });
    second.reply({ type: 'ready', loadMs: 1 });
    expect(segmenter.offer(frame(), 0)).toBe(true);
    expect(second.frames).toBe(1);
  });

  it('reports the last road’s failure once when every road fails', () => {
    const { first, second, failures, segmenter } = twoRoads();
    first.reply({ type: 'failed', message: 'No WebGL' });
    second.reply({ type: 'failed', message: 'no SIMD' });
    second.reply({ type: 'failed', message: 'no SIMD' });
    expect(failures).toEqual(['no SIMD']);
    expect(second.terminated).toBe(true);
    segmenter.start();
    expect(second.sent.filter((m) => m.type === 'load')).toHaveLength(1);
  });
});
