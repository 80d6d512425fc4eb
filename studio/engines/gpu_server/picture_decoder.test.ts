import { describe, expect, it } from 'vitest';
import { PictureDecoder, fillsOutput, type DecodeRequest } from './picture_decoder';
import { FakePicture } from './worker.fakes';

class HeldWorker {
  readonly requests: DecodeRequest[] = [];
  readonly transfers: Transferable[][] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  postMessage(request: DecodeRequest, transfer: Transferable[] = []): void {
    this.requests.push(request);
    this.transfers.push(transfer);
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(id: number, picture: FakePicture | null, width: number, height: number): void {
    this.onmessage?.({ data: { id, picture, width, height } } as MessageEvent);
  }
}

function setUp() {
  const worker = new HeldWorker();
  const inPage: Blob[] = [];
  const decoder = new PictureDecoder(
    () => worker as unknown as Worker,
    async (data) => {
      inPage.push(data);
      return new FakePicture(4, 3);
    },
    1280,
    720,
  );
  return { worker, decoder, inPage };
}

describe('decoding the GPU worker’s frames', () => {
  it.each([
    [320, 180, true],
    [1280, 704, true],
    [640, 480, false],
    [512, 512, false],
  ])('a %i×%i frame fills the output: %s', (width, height, fills) => {
    expect(fillsOutput(width, height, 1280, 720)).toBe(fills);
  });

  it('settles each frame by its own reply and tells a picture scaled to the output from one left as it came', async () => {
    const { worker, decoder } = setUp();
    const first = decoder.decode(new Blob(['a']));
    const second = decoder.decode(new Blob(['b']));
    expect(worker.requests.map((r) => [r.id, r.outputWidth, r.outputHeight])).toEqual([
      [1, 1280, 720],
      [2, 1280, 720],
    ]);
    const square = new FakePicture(512, 512);
    const scaled = new FakePicture(1280, 720);
    worker.reply(2, square, 512, 512);
    worker.reply(1, scaled, 320, 180);
    await expect(first).resolves.toEqual({ picture: scaled, width: 320, height: 180, scaled: true });
    await expect(second).resolves.toEqual({ picture: square, width: 512, height: 512, scaled: false });
  });

  it('rejects a frame that does not decode; a failed worker rejects what waits and the page decodes from then on', async () => {
    const { worker, decoder, inPage } = setUp();
    const broken = decoder.decode(new Blob(['x']));
    worker.reply(1, null, 0, 0);
    await expect(broken).rejects.toBeUndefined();
    const waiting = decoder.decode(new Blob(['y']));
    worker.onerror?.(new Event('error'));
    await expect(waiting).rejects.toBeUndefined();
    expect(worker.terminated).toBe(true);
    await expect(decoder.decode(new Blob(['z']))).resolves.toMatchObject({ width: 4, height: 3, scaled: false });
    expect(inPage).toHaveLength(1);
  });

  it('hands the socket’s ArrayBuffer over to the worker instead of copying it; a Blob goes as it is', () => {
    const { worker, decoder } = setUp();
    const bytes = new ArrayBuffer(8);
    const blob = new Blob(['b']);
    void decoder.decode(bytes);
    void decoder.decode(blob);
    expect(worker.requests.map((r) => r.data)).toEqual([bytes, blob]);
    expect(worker.transfers).toEqual([[bytes], []]);
  });

  it('closes a picture replied for a frame nobody waits for', () => {
    const { worker } = setUp();
    const stray = new FakePicture(1280, 720);
    worker.reply(7, stray, 320, 180);
    expect(stray.closed).toBe(true);
  });
});
