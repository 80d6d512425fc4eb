// Fakes for the fal engine's unit tests: media tracks and streams, canvases that record drawing, a
// camera element, a hand-driven clock with timers and display refreshes, the media session, fal's
// client and the studio backend.

import type { FalLiveEngineOptions } from './fal_live_engine';
import type { FluxCanvas, FluxConnectHandler, FluxRequest, FluxVideo, ResultBitmap } from './fal_ports';
import type { RealtimeMediaSession, RealtimeMediaSessionOptions } from './realtime_media_session';

export class FakeTrack {
  static count = 0;
  readonly id = `track-${++FakeTrack.count}`;
  stopped = false;
  constraints: unknown[] = [];
  constructor(readonly kind: 'video' | 'audio') {}
  clone(): FakeTrack {
    return new FakeTrack(this.kind);
  }
  stop(): void {
    this.stopped = true;
  }
  applyConstraints(constraints: unknown): Promise<void> {
    this.constraints.push(constraints);
    return Promise.reject(new Error('OverconstrainedError'));
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[]) {}
  getTracks = () => this.tracks as unknown as MediaStreamTrack[];
  getVideoTracks = () => this.tracks.filter((t) => t.kind === 'video') as unknown as MediaStreamTrack[];
  getAudioTracks = () => this.tracks.filter((t) => t.kind === 'audio') as unknown as MediaStreamTrack[];
}

export const cameraStream = (video = true) =>
  new FakeStream(video ? [new FakeTrack('video'), new FakeTrack('audio')] : [new FakeTrack('audio')]);

/** Timers and display refreshes that run only when the test moves the clock. */
export class FakeClock {
  now = 1000;
  epoch = 1_700_000_000_000;
  private next = 1;
  timers = new Map<number, { at: number; every: number | null; run: () => void }>();
  frames = new Map<number, () => void>();

  setTimeout = (run: () => void, ms: number) => this.add(run, ms, null);
  setInterval = (run: () => void, ms: number) => this.add(run, ms, ms);
  clearTimeout = (handle: unknown) => void this.timers.delete(handle as number);
  clearInterval = (handle: unknown) => void this.timers.delete(handle as number);
  private add(run: () => void, ms: number, every: number | null): number {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, every, run });
    return id;
  }
  intervals(): number[] {
    return [...this.timers.values()].filter((t) => t.every !== null).map((t) => t.every!);
  }
  /** Moves the clock, running each timer that falls due (with the promises it starts) in order. */
  async advance(ms: number): Promise<void> {
    await settle();
    const end = this.now + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      this.epoch += timer.at - this.now;
      this.now = timer.at;
      if (timer.every === null) this.timers.delete(id);
      else timer.at += timer.every;
      timer.run();
      await settle();
    }
    this.epoch += end - this.now;
    this.now = end;
    await settle();
  }
  /** Runs one display refresh. */
  refresh(): void {
    const pending = [...this.frames.values()];
    this.frames.clear();
    pending.forEach((run) => run());
  }
}

/** Lets every pending promise chain run, reply bodies included (they take a few macrotask turns). */
export const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

export interface DrawCall {
  op: string;
  args: unknown[];
  filter: string;
}

export class FakeCanvas implements FluxCanvas {
  width = 300;
  height = 150;
  calls: DrawCall[] = [];
  encoded: [string, number][] = [];
  captured: FakeTrack | null = null;
  constructor(private readonly withContext: boolean) {}
  private context = {
    filter: 'none',
    fillStyle: '#000',
    drawImage: (...args: unknown[]) => this.calls.push({ op: 'drawImage', args, filter: this.context.filter }),
    fillRect: (...args: unknown[]) =>
      this.calls.push({ op: 'fillRect', args: [this.context.fillStyle, ...args], filter: this.context.filter }),
  };
  getContext = () => (this.withContext ? (this.context as never) : null);
  toDataURL = (type: string, quality: number) => {
    this.encoded.push([type, quality]);
    return `data:${type};frame${this.encoded.length}`;
  };
  captureStream = () => {
    this.captured = new FakeTrack('video');
    return new FakeStream([this.captured]) as unknown as MediaStream;
  };
}

export class FakeVideo implements FluxVideo {
  muted = false;
  playsInline = false;
  srcObject: MediaProvider | null = null;
  paused = true;
  readyState = 4;
  videoWidth = 1280;
  videoHeight = 720;
  play = () => {
    this.paused = false;
    return Promise.reject(new DOMException('refused', 'NotAllowedError'));
  };
  pause = () => void (this.paused = true);
}

export class FakeBitmap implements ResultBitmap {
  closed = false;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  close = () => void (this.closed = true);
}

/** A media session that goes live, fails or closes when the test says so. */
export class FakeSession implements RealtimeMediaSession {
  sent: Record<string, unknown>[] = [];
  closed = false;
  ready: Promise<void>;
  goLive!: () => void;
  refuse!: (error: Error) => void;
  constructor(
    readonly endpoint: string,
    readonly options: RealtimeMediaSessionOptions,
    readonly proxy: unknown,
  ) {
    this.ready = new Promise((resolve, reject) => {
      this.goLive = () => {
        options.onState('live');
        resolve();
      };
      this.refuse = (error) => {
        options.onState('failed');
        reject(error);
        options.onError(error);
      };
    });
    this.ready.catch(() => {});
  }
  send = (message: object) => void this.sent.push(message as Record<string, unknown>);
  close = () => {
    if (!this.closed) {
      this.closed = true;
      this.options.onState('closed');
    }
    return Promise.resolve();
  };
}

export class FakeConnection {
  sent: FluxRequest[] = [];
  closed = false;
  constructor(
    readonly endpoint: string,
    readonly handler: FluxConnectHandler,
  ) {}
  send = (request: FluxRequest) => void this.sent.push(request);
  close = () => void (this.closed = true);
}

export type Reply = { status?: number; body: Record<string, unknown> };
export type Replies = Record<string, (body: Record<string, unknown>) => Reply | Promise<Reply>>;

/** Everything the engine touches, faked, with the records a test reads. */
export function falWorld(replies: Replies = {}) {
  const clock = new FakeClock();
  const sessions: FakeSession[] = [];
  const connections: FakeConnection[] = [];
  const canvases: FakeCanvas[] = [];
  const videos: FakeVideo[] = [];
  const bitmaps: FakeBitmap[] = [];
  const requests: { path: string; body: Record<string, unknown>; headers: Record<string, string> }[] = [];
  const unload = new Map<string, () => void>();
  const stills: MediaStream[] = [];
  const signalling: { proxyUrl: string; token: string }[] = [];
  const world = {
    signalling,
    clock,
    sessions,
    connections,
    canvases,
    videos,
    bitmaps,
    requests,
    unload,
    stills,
    contexts: true,
  };
  let frame = 1;
  const options: FalLiveEngineOptions = {
    fetch: async (url, init) => {
      const path = new URL(url).pathname;
      const body = JSON.parse(typeof init?.body === 'string' ? init.body : '{}') as Record<string, unknown>;
      requests.push({ path, body, headers: (init?.headers ?? {}) as Record<string, string> });
      const reply = await (replies[path]?.(body) ?? { status: 404, body: { error: 'no stand-in' } });
      return new Response(JSON.stringify(reply.body), { status: reply.status ?? 200 });
    },
    loadVendor: () =>
      Promise.resolve({
        createSignalling: (proxyUrl, token) => {
          signalling.push({ proxyUrl, token });
          return () => Promise.resolve({ type: 'answer' as const, sdp: '' });
        },
        connectRealtime: (endpoint, handler) => {
          const connection = new FakeConnection(endpoint, handler);
          connections.push(connection);
          return connection;
        },
      }),
    openSession: (signalling, endpoint, sessionOptions) => {
      const session = new FakeSession(endpoint, sessionOptions, signalling);
      sessions.push(session);
      return session;
    },
    media: {
      createCanvas: () => {
        const canvas = new FakeCanvas(world.contexts);
        canvases.push(canvas);
        return canvas;
      },
      createVideo: () => {
        const video = new FakeVideo();
        videos.push(video);
        return video;
      },
      createStream: (tracks) => new FakeStream(tracks as unknown as FakeTrack[]) as unknown as MediaStream,
      decodeBitmap: () => {
        const bitmap = new FakeBitmap(512, 512);
        bitmaps.push(bitmap);
        return Promise.resolve(bitmap);
      },
      requestFrame: (run) => {
        const id = frame++;
        clock.frames.set(id, run);
        return id;
      },
      cancelFrame: (id) => void clock.frames.delete(id),
    },
    timers: {
      setTimeout: clock.setTimeout,
      clearTimeout: clock.clearTimeout,
      setInterval: clock.setInterval,
      clearInterval: clock.clearInterval,
      now: () => clock.now,
      epochNow: () => clock.epoch,
    },
    unloadTarget: {
      addEventListener: (type, listener) => void unload.set(type, listener),
      removeEventListener: (type, listener) => {
        if (unload.get(type) === listener) unload.delete(type);
      },
    },
    grabStill: (stream) => {
      stills.push(stream);
      return Promise.resolve('data:image/jpeg;still');
    },
    downscale: (source) => Promise.resolve(`small(${source})`),
    randomUUID: () => 'uuid-1',
  };
  return { ...world, options, world };
}
