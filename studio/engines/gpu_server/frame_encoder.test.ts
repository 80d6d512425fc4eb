import { describe, expect, it } from 'vitest';
import { WorkerFrameEncoder, type EncodeRequest, type FrameEncoder } from './frame_encoder';

class FakeWorker {
  readonly requests: EncodeRequest[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  postMessage(request: EncodeRequest): void {
    this.requests.push(request);
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(id: number, text: string | null): void {
    this.onmessage?.({ data: { id, blob: text === null ? null : new Blob([text]) } } as MessageEvent);
  }
}

function setup(makeFrame?: () => VideoFrame) {
  const worker = new FakeWorker();
  const fallbackCalls: number[][] = [];
  const fallback: FrameEncoder = {
    encode: async (_video, _crop, width, height) => {
      fallbackCalls.push([width, height]);
      return new Blob(['main thread']);
    },
    close: () => {},
  };
  const frames: { closed: boolean }[] = [];
  const encoder = new WorkerFrameEncoder(
    () => worker as unknown as Worker,
    fallback,
    makeFrame ??
      (() => {
        const frame = { closed: false, close: () => (frame.closed = true) };
        frames.push(frame);
        return frame as unknown as VideoFrame;
      }),
  );
  const video = {} as HTMLVideoElement;
  return { worker, encoder, video, fallbackCalls, frames };
}

describe('encoding camera frames in a worker', () => {
  it('hands each frame over with its size and settles each request by its own reply', async () => {
    const { worker, encoder, video, frames } = setup();
    const crop = { x: 280, y: 0, width: 720, height: 720 };
    const first = encoder.encode(video, null, 320, 180, 'image/webp', 0.62);
    const second = encoder.encode(video, crop, 512, 512, 'image/jpeg', 0.8);
    expect(worker.requests.map(({ frame, ...rest }) => ({ ...rest, frame: frames.indexOf(frame as never) }))).toEqual([
      { id: 1, frame: 0, crop: null, width: 320, height: 180, type: 'image/webp', quality: 0.62 },
      { id: 2, frame: 1, crop, width: 512, height: 512, type: 'image/jpeg', quality: 0.8 },
    ]);
    worker.reply(2, 'second');
    worker.reply(1, null);
    expect(await ((await second) as Blob).text()).toBe('second');
    expect(await first).toBeNull();
  });

  it('after the worker fails, pending requests give null and later ones use the main thread', async () => {
    const { worker, encoder, video, fallbackCalls } = setup();
    const pending = encoder.encode(video, null, 320, 180, 'image/webp', 0.62);
    worker.onerror?.(new Event('error'));
    expect(await pending).toBeNull();
    expect(worker.terminated).toBe(true);
    expect(await ((await encoder.encode(video, null, 640, 360, 'image/webp', 0.72)) as Blob).text()).toBe(
      'main thread',
    );
    expect(fallbackCalls).toEqual([[640, 360]]);
  });

  it('uses the main thread for a frame that cannot be wrapped', async () => {
    const { worker, encoder, video, fallbackCalls } = setup(() => {
      throw new DOMException('no frame', 'InvalidStateError');
    });
    await encoder.encode(video, null, 320, 180, 'image/webp', 0.62);
    expect(worker.requests).toEqual([]);
    expect(fallbackCalls).toEqual([[320, 180]]);
  });

  it('closing ends the worker and settles what was pending', async () => {
    const { worker, encoder, video } = setup();
    const pending = encoder.encode(video, null, 320, 180, 'image/webp', 0.62);
    encoder.close();
    expect(await pending).toBeNull();
    expect(worker.terminated).toBe(true);
  });
});
