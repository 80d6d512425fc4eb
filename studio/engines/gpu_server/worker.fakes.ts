// Stand-ins for the page facilities the worker engines take through their ports: a manual clock
// with timers and display refreshes, a socket, video elements, canvases that record their drawing,
// encoders and decoders, tracks and streams, a peer connection and a routed fetch.

import type { GpuPeerConnection } from './gpu_webrtc_path';
import type { CanvasCapture, FramePicture, MediaPorts, UnloadEvents, WorkerSocket } from './media_ports';
import { fillsOutput, pictureBlob, type DecodeReply, type DecodeRequest } from './picture_decoder';

export class FakeClock {
  time = 0;
  private nextId = 1;
  readonly timers = new Map<number, { at: number; callback: () => void; every: number | null }>();
  readonly frames = new Map<number, (time: number) => void>();

  now = () => this.time;
  setTimeout = (callback: () => void, ms: number) => this.add(callback, ms, null);
  setInterval = (callback: () => void, ms: number) => this.add(callback, ms, ms);
  clearTimeout = (handle: unknown) => void this.timers.delete(handle as number);
  clearInterval = (handle: unknown) => void this.timers.delete(handle as number);
  requestFrame = (callback: (time: number) => void) => {
    const id = this.nextId++;
    this.frames.set(id, callback);
    return id;
  };
  cancelFrame = (handle: number) => void this.frames.delete(handle);

  private add(callback: () => void, ms: number, every: number | null): number {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, callback, every });
    return id;
  }

  /** Moves time on, firing due timers in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      this.time = Math.max(this.time, timer.at);
      if (timer.every === null) this.timers.delete(id);
      else timer.at += timer.every;
      timer.callback();
    }
    this.time = end;
  }

  /** Runs the pending display refreshes once, `ms` after the last. */
  refresh(ms = 16): void {
    this.time += ms;
    const pending = [...this.frames.entries()];
    this.frames.clear();
    for (const [, callback] of pending) callback(this.time);
  }
}

export class FakeTrack {
  stopped = false;
  readonly constraints: MediaTrackConstraints[] = [];
  readonly clones: FakeTrack[] = [];

  constructor(
    readonly kind: 'audio' | 'video',
    readonly id: string,
  ) {}

  clone(): FakeTrack {
    const copy = new FakeTrack(this.kind, `${this.id}-clone${this.clones.length + 1}`);
    this.clones.push(copy);
    return copy;
  }

  stop(): void {
    this.stopped = true;
  }

  async applyConstraints(constraints: MediaTrackConstraints): Promise<void> {
    this.constraints.push(constraints);
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[]) {}
  getTracks = () => [...this.tracks] as unknown as MediaStreamTrack[];
  getVideoTracks = () => this.tracks.filter((t) => t.kind === 'video') as unknown as MediaStreamTrack[];
  getAudioTracks = () => this.tracks.filter((t) => t.kind === 'audio') as unknown as MediaStreamTrack[];
}

export function cameraStream(): { stream: MediaStream; video: FakeTrack; audio: FakeTrack } {
  const video = new FakeTrack('video', 'cam');
  const audio = new FakeTrack('audio', 'mic');
  return { stream: new FakeStream([video, audio]) as unknown as MediaStream, video, audio };
}

export class FakeVideo {
  readyState = 4;
  videoWidth = 1280;
  videoHeight = 720;
  paused = true;
  muted = false;
  playsInline = false;
  autoplay = false;
  srcObject: unknown = null;
  onloadedmetadata: (() => void) | null = null;
  onplaying: (() => void) | null = null;
  play = async () => {
    this.paused = false;
  };
  pause = () => {
    this.paused = true;
  };
}

export interface DrawCall {
  source: unknown;
  args: number[];
  filter: string;
}

export class FakeContext {
  filter = 'none';
  fillStyle = '';
  readonly draws: DrawCall[] = [];
  readonly fills: { style: string; args: number[] }[] = [];
  drawImage(source: unknown, ...args: number[]): void {
    this.draws.push({ source, args, filter: this.filter });
  }
  fillRect(...args: number[]): void {
    this.fills.push({ style: this.fillStyle, args });
  }
}

export class FakeCanvas {
  readonly ctx = new FakeContext();
  constructor(
    public width: number,
    public height: number,
    private readonly hasContext = true,
  ) {}
  getContext(): FakeContext | null {
    return this.hasContext ? this.ctx : null;
  }
}

/** A decoded frame whose size is written in its bytes as "WxH". */
export class FakePicture implements FramePicture {
  closed = false;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  close(): void {
    this.closed = true;
  }
}

/**
 * The decoding worker of picture_decoder.ts: decodes "WxH" frames and, like the real one, scales
 * those that fill the output to its size.
 */
export class FakeDecoderWorker {
  onmessage: ((event: MessageEvent<DecodeReply>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  constructor(private readonly pictures: FakePicture[]) {}
  postMessage(request: DecodeRequest): void {
    void pictureBlob(request.data)
      .text()
      .then((text) => {
        const [width, height] = text.split('x').map(Number);
        let picture: FakePicture | null = null;
        if (width && height) {
          const fills = fillsOutput(width, height, request.outputWidth, request.outputHeight);
          picture = fills ? new FakePicture(request.outputWidth, request.outputHeight) : new FakePicture(width, height);
          this.pictures.push(picture);
        }
        const reply = { id: request.id, picture: picture as unknown as ImageBitmap | null, width, height };
        this.onmessage?.({ data: reply } as MessageEvent<DecodeReply>);
      });
  }
  terminate(): void {
    this.terminated = true;
  }
}

export function frameBytes(width: number, height: number): ArrayBuffer {
  return new TextEncoder().encode(`${width}x${height}`).buffer;
}

export class FakeWorkerSocket implements WorkerSocket {
  readyState = 0;
  bufferedAmount = 0;
  binaryType: BinaryType = 'blob';
  closeCalls = 0;
  readonly sent: (string | Blob)[] = [];
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;

  constructor(readonly url: string) {}

  send(data: string | Blob | ArrayBuffer | ArrayBufferView): void {
    if (this.readyState !== 1) throw new Error('InvalidStateError');
    this.sent.push(data as string | Blob);
  }
  close(): void {
    this.closeCalls += 1;
    this.readyState = 3;
  }
  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  receive(data: string | ArrayBuffer): void {
    this.onmessage?.({ data } as MessageEvent);
  }
  fail(): void {
    this.onerror?.(new Event('error'));
  }
  emitClose(): void {
    this.readyState = 3;
    this.onclose?.({ code: 1006 } as CloseEvent);
  }
  get texts(): string[] {
    return this.sent.filter((item): item is string => typeof item === 'string');
  }
  get frames(): Blob[] {
    return this.sent.filter((item): item is Blob => typeof item !== 'string');
  }
}

export class FakeUnloadEvents implements UnloadEvents {
  readonly listeners = new Map<string, Set<() => void>>();
  addEventListener(type: string, listener: () => void): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: () => void): void {
    this.listeners.get(type)?.delete(listener);
  }
  count(type: string): number {
    return this.listeners.get(type)?.size ?? 0;
  }
  dispatch(type: string): void {
    for (const listener of [...(this.listeners.get(type) ?? [])]) listener();
  }
}

type Reply = { status?: number; json?: unknown; text?: string } | (() => Promise<Response>);

export interface FetchCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  keepalive: boolean;
}

/** A fetch answered from a table of "METHOD url" keys (a trailing "*" matches any rest). */
export function routedFetch(routes: Record<string, Reply>) {
  const calls: FetchCall[] = [];
  const fetch = async (url: string, init: RequestInit = {}): Promise<Response> => {
    const method = init.method ?? 'GET';
    calls.push({
      url,
      method,
      headers: (init.headers ?? {}) as Record<string, string>,
      body: init.body,
      keepalive: init.keepalive ?? false,
    });
    const key = `${method} ${url}`;
    const route =
      routes[key] ?? Object.entries(routes).find(([k]) => k.endsWith('*') && key.startsWith(k.slice(0, -1)))?.[1];
    if (!route) throw new TypeError('Failed to fetch');
    if (typeof route === 'function') return route();
    const body = route.text ?? (route.json === undefined ? '' : JSON.stringify(route.json));
    return new Response(body, { status: route.status ?? 200 });
  };
  return { fetch, calls };
}

/** A promise with its resolve and reject at hand. */
export function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const flush = async (rounds = 5) => {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

export class FakeGpuPeer implements GpuPeerConnection {
  connectionState: RTCPeerConnectionState = 'new';
  iceConnectionState: RTCIceConnectionState = 'new';
  iceGatheringState: RTCIceGatheringState = 'new';
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  closed = false;
  readonly added: { track: MediaStreamTrack; streams: MediaStream[] }[] = [];
  stats: Record<string, unknown>[] = [];
  ontrack: ((event: RTCTrackEvent) => void) | null = null;
  onconnectionstatechange: ((event: Event) => void) | null = null;
  oniceconnectionstatechange: ((event: Event) => void) | null = null;
  onicegatheringstatechange: ((event: Event) => void) | null = null;

  constructor(readonly configuration: RTCConfiguration) {}

  addTrack(track: MediaStreamTrack, ...streams: MediaStream[]): unknown {
    this.added.push({ track, streams });
    return {};
  }
  async createOffer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'offer', sdp: 'v=0 offer' };
  }
  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.localDescription = description;
    this.iceGatheringState = 'gathering';
  }
  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.remoteDescription = description;
  }
  async getStats() {
    return { forEach: (callback: (stat: Record<string, unknown>) => void) => this.stats.forEach(callback) };
  }
  close(): void {
    this.closed = true;
  }
  finishGathering(): void {
    this.localDescription = { type: 'offer', sdp: 'v=0 offer\r\na=candidate:1 1 udp 1 127.0.0.1 5000 typ host' };
    this.iceGatheringState = 'complete';
    this.onicegatheringstatechange?.(new Event('icegatheringstatechange'));
  }
  emitTrack(stream: MediaStream): void {
    this.ontrack?.({ streams: [stream], track: stream.getVideoTracks()[0] } as unknown as RTCTrackEvent);
  }
  enterState(state: RTCPeerConnectionState): void {
    this.connectionState = state;
    this.onconnectionstatechange?.(new Event('connectionstatechange'));
  }
  enterIceState(state: RTCIceConnectionState): void {
    this.iceConnectionState = state;
    this.oniceconnectionstatechange?.(new Event('iceconnectionstatechange'));
  }
}

/** Every page port of the worker engines as fakes, with what they made kept for inspection. */
export function fakeMediaPorts(clock = new FakeClock()) {
  const sockets: FakeWorkerSocket[] = [];
  const videos: FakeVideo[] = [];
  const canvases: FakeCanvas[] = [];
  const captures: {
    canvas: FakeCanvas;
    fps: number;
    stream: FakeStream;
    drawn: number;
    /** What the page-fed track was handed, when `settings.inPage`. */
    written: unknown[];
  }[] = [];
  const pictures: FakePicture[] = [];
  const encodings: { type: string; quality: number; width: number; height: number }[] = [];
  const unloadEvents = new FakeUnloadEvents();
  const settings = {
    canvasContexts: true,
    encodeHold: null as Promise<void> | null,
    /** The capture feeds its track from the page (Chromium before 127) and takes pictures directly. */
    inPage: false,
    /** While true the page-fed track takes no frame (the previous one is still being written). */
    captureBusy: false,
  };
  class Socket extends FakeWorkerSocket {
    constructor(url: string) {
      super(url);
      sockets.push(this);
    }
  }
  const ports: Partial<MediaPorts> = {
    WebSocket: Socket,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    requestFrame: clock.requestFrame,
    cancelFrame: clock.cancelFrame,
    now: clock.now,
    createVideo: () => {
      const video = new FakeVideo();
      videos.push(video);
      return video as unknown as HTMLVideoElement;
    },
    createCanvas: (width, height) => {
      const canvas = new FakeCanvas(width, height, settings.canvasContexts);
      canvases.push(canvas);
      return canvas as unknown as HTMLCanvasElement;
    },
    captureCanvas: (canvas, fps) => {
      const capture = {
        canvas: canvas as unknown as FakeCanvas,
        fps,
        stream: new FakeStream([new FakeTrack('video', 'canvas')]),
        drawn: 0,
        written: [] as unknown[],
      };
      captures.push(capture);
      const write = (picture: unknown) => {
        if (settings.captureBusy) return false;
        capture.written.push(picture);
        return true;
      };
      return {
        stream: capture.stream as unknown as MediaStream,
        inPage: settings.inPage,
        frameDrawn: () => void (capture.drawn += 1),
        ...(settings.inPage ? { writePicture: write } : {}),
      } satisfies CanvasCapture;
    },
    createEncoderWorker: null,
    createDecoderWorker: null,
    encodeCanvas: async (canvas, type, quality) => {
      encodings.push({ type, quality, width: canvas.width, height: canvas.height });
      if (settings.encodeHold) await settings.encodeHold;
      return new Blob([`${canvas.width}x${canvas.height}`], { type });
    },
    decodePicture: async (data) => {
      const [width, height] = (await data.text()).split('x').map(Number);
      if (!width || !height) throw new Error('undecodable');
      const picture = new FakePicture(width, height);
      pictures.push(picture);
      return picture;
    },
    createStream: (tracks) => new FakeStream(tracks as unknown as FakeTrack[]) as unknown as MediaStream,
    unloadEvents,
  };
  return { ports, clock, sockets, videos, canvases, captures, pictures, encodings, unloadEvents, settings };
}
