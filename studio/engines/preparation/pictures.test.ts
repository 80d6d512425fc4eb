import { describe, expect, it } from 'vitest';
import {
  downscaleImageForUpload,
  grabCameraStill,
  imageSourceToBlob,
  type PictureCanvas,
  type PicturePorts,
  type StillVideo,
} from './pictures';

/** A camera element whose first frame appears at `frameAt` ms on the fake clock (never: Infinity). */
class FakeVideo implements StillVideo {
  muted = false;
  playsInline = false;
  srcObject: MediaStream | null = null;
  paused = true;
  constructor(
    private readonly clock: { now: number },
    private readonly size: [number, number],
    private readonly frameAt: number,
    private readonly refusePlay = false,
  ) {}
  private get showing() {
    return this.clock.now >= this.frameAt;
  }
  get readyState() {
    return this.showing ? 4 : 0;
  }
  get videoWidth() {
    return this.showing ? this.size[0] : 0;
  }
  get videoHeight() {
    return this.showing ? this.size[1] : 0;
  }
  play() {
    if (this.refusePlay) return Promise.reject(new DOMException('refused', 'NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
}

function fakePorts(options: { picture?: [number, number] | null; noContext?: boolean } = {}) {
  const clock = { now: 0 };
  const drawn: { canvas: [number, number]; quality: number }[] = [];
  const ports: PicturePorts = {
    decodeImage: async (source) => {
      if (!options.picture) throw new Error(`cannot decode ${source}`);
      return { width: options.picture[0], height: options.picture[1], source: {} as CanvasImageSource };
    },
    createCanvas: (width, height): PictureCanvas => ({
      context: options.noContext ? null : { drawImage: () => undefined },
      toDataURL: (type, quality) => {
        drawn.push({ canvas: [width, height], quality });
        return `data:${type};${width}x${height}`;
      },
    }),
    createVideo: () => {
      throw new Error('no camera element in this test');
    },
    wait: async (ms) => {
      clock.now += ms;
    },
    now: () => clock.now,
  };
  return { ports, clock, drawn };
}

describe('downscaleImageForUpload', () => {
  it.each([
    [[4000, 3000], 'data:image/jpeg;640x480'],
    [[1000, 50], 'data:image/jpeg;640x64'],
    [[3000, 4000], 'data:image/jpeg;480x640'],
    [[300, 200], 'data:image/jpeg;300x200'],
    [[20, 10], 'data:image/jpeg;64x64'],
  ] as const)('draws a %j picture as %s at quality 0.82', async (picture, expected) => {
    const { ports, drawn } = fakePorts({ picture: [...picture] });
    expect(await downscaleImageForUpload('/personas/a.jpg', ports)).toBe(expected);
    expect(drawn[0].quality).toBe(0.82);
  });

  it.each([
    ['does not decode', { picture: null }],
    ['has no 2D context', { picture: [800, 600] as [number, number], noContext: true }],
  ])('returns the source unchanged when the picture %s', async (_case, options) => {
    const { ports } = fakePorts(options);
    expect(await downscaleImageForUpload('https://cdn.example/p.png', ports)).toBe('https://cdn.example/p.png');
  });
});

describe('grabCameraStill', () => {
  const stream = { id: 'camera' } as MediaStream;

  it.each([
    [[1920, 1080], 'data:image/jpeg;832x468'],
    [[640, 480], 'data:image/jpeg;640x480'],
    [[1281, 721], 'data:image/jpeg;832x468'],
    [[40, 30], 'data:image/jpeg;64x64'],
  ] as const)('takes a %j camera as %s at quality 0.86 and releases its element', async (size, expected) => {
    const { ports, clock, drawn } = fakePorts();
    const video = new FakeVideo(clock, [...size], 0);
    ports.createVideo = () => video;
    expect(await grabCameraStill(stream, ports)).toBe(expected);
    expect(drawn[0].quality).toBe(0.86);
    expect([video.muted, video.playsInline, video.paused, video.srcObject]).toEqual([true, true, true, null]);
  });

  it('waits for a late first frame, then 250 ms more', async () => {
    const { ports, clock } = fakePorts();
    const video = new FakeVideo(clock, [1280, 720], 500);
    ports.createVideo = () => video;
    expect(await grabCameraStill(stream, ports)).toBe('data:image/jpeg;832x468');
    expect(clock.now).toBe(520 + 250);
  });

  it('gives none after about 2.2 s when the camera shows no frame', async () => {
    const { ports, clock, drawn } = fakePorts();
    const video = new FakeVideo(clock, [1280, 720], Infinity);
    ports.createVideo = () => video;
    expect(await grabCameraStill(stream, ports)).toBeNull();
    expect(clock.now).toBe(2200);
    expect(drawn).toEqual([]);
    expect([video.paused, video.srcObject]).toEqual([true, null]);
  });

  it.each([
    ['playback is refused', true, false],
    ['there is no 2D context', false, true],
  ])('gives none and releases the element when %s', async (_case, refusePlay, noContext) => {
    const { ports, clock } = fakePorts({ noContext });
    const video = new FakeVideo(clock, [1280, 720], 0, refusePlay);
    ports.createVideo = () => video;
    expect(await grabCameraStill(stream, ports)).toBeNull();
    expect(video.srcObject).toBeNull();
  });
});

describe('imageSourceToBlob', () => {
  const picture = new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' });
  const fetchReplying = (status: number) => async () => new Response(picture, { status });

  it.each([
    ['none', null, fetchReplying(200), null],
    ['a file as it is', picture, fetchReplying(500), picture],
    ['a refused address as none', 'https://x/p.png', fetchReplying(404), null],
  ])('gives %s', async (_case, source, fetch, expected) => {
    expect(await imageSourceToBlob(source, fetch)).toBe(expected);
  });

  it('fetches an address with a plain GET and returns its bytes', async () => {
    const seen: [string, RequestInit | undefined][] = [];
    const blob = await imageSourceToBlob('https://x/p.png', async (input, init) => {
      seen.push([input, init]);
      return new Response(picture);
    });
    expect(seen).toEqual([['https://x/p.png', undefined]]);
    expect(new Uint8Array(await blob!.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('lets a network failure reach the caller', async () => {
    await expect(
      imageSourceToBlob('https://x/p.png', () => Promise.reject(new TypeError('Failed to fetch'))),
    ).rejects.toThrow('Failed to fetch');
  });
});
