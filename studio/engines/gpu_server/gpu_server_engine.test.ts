import { describe, expect, it } from 'vitest';
import { GpuServerEngine, type GpuConnectOptions } from './gpu_server_engine';
import { DEFAULT_HEALTH_GPU } from './gpu_worker_api';
import {
  FakeDecoderWorker,
  FakeGpuPeer,
  FakeStream,
  FakeTrack,
  cameraStream,
  fakeMediaPorts,
  flush,
  frameBytes,
  routedFetch,
  type FetchCall,
} from './worker.fakes';

const VPS = 'http://127.0.0.1:8787/';
const WORKER = 'https://gpu.example:8443';
const SESSION = 'GET http://127.0.0.1:8787/api/personalive/session';

type Routes = Parameters<typeof routedFetch>[0];

function harness(routes: Routes = {}, setUp: (media: ReturnType<typeof fakeMediaPorts>) => void = () => {}) {
  const media = fakeMediaPorts();
  setUp(media);
  const peers: FakeGpuPeer[] = [];
  class Peer extends FakeGpuPeer {
    constructor(configuration: RTCConfiguration) {
      super(configuration);
      peers.push(this);
    }
  }
  const { fetch, calls } = routedFetch({
    [SESSION]: { json: { baseUrl: WORKER + '//' } },
    [`GET ${WORKER}/health`]: { json: { gpu: 'NVIDIA H100', wsFastPath: true } },
    [`POST ${WORKER}/api/set-mode`]: { json: { ok: true } },
    [`POST ${WORKER}/api/set-avatar`]: { json: { ok: true } },
    [`POST ${WORKER}/api/reset-lock`]: { json: {} },
    [`POST ${WORKER}/api/disconnect/*`]: { json: {} },
    ...routes,
  });
  const uploads: unknown[] = [];
  const engine = new GpuServerEngine({
    ...media.ports,
    fetch,
    RTCPeerConnection: Peer,
    iceServers: [],
    imageSourceToBlob: async (source) => {
      uploads.push(source);
      return source ? new Blob(['portrait'], { type: 'image/jpeg' }) : null;
    },
  });
  const camera = cameraStream();
  const reports = {
    statuses: [] as string[],
    errors: [] as string[],
    streams: [] as MediaStream[],
    telemetry: [] as [number, number, string | undefined][],
  };
  const connect = (overrides: Partial<GpuConnectOptions> = {}) =>
    engine.connect({
      vpsUrl: VPS,
      authToken: 'tok-1',
      mode: '',
      avatarImageSource: null,
      localStream: camera.stream,
      onRemoteStream: (stream) => reports.streams.push(stream),
      onStatus: (status) => reports.statuses.push(status),
      onTelemetry: (fps, latency, resolution) => reports.telemetry.push([fps, latency, resolution]),
      onError: (message) => reports.errors.push(message),
      ...overrides,
    });
  const posts = (path: string) =>
    calls.filter((call: FetchCall) => call.method === 'POST' && call.url === WORKER + path);
  /** Connects over the fast path: the socket opens as soon as it exists. */
  const connectFast = async (overrides: Partial<GpuConnectOptions> = {}) => {
    const pending = connect(overrides);
    await flush();
    media.sockets[0].open();
    return pending;
  };
  return { engine, media, peers, calls, posts, camera, reports, connect, connectFast, uploads };
}

/** Brings the WebRTC path up: gathering completes, the worker's track arrives, the connection connects. */
async function answerOverWebRtc(h: ReturnType<typeof harness>) {
  await flush();
  const peer = h.peers[0];
  peer.finishGathering();
  await flush();
  peer.emitTrack(new FakeStream([new FakeTrack('video', 'remote')]) as unknown as MediaStream);
  peer.enterState('connected');
  return peer;
}

describe('connecting to the GPU worker', () => {
  it('looks the worker up, checks it, sets mode and portrait, and with wsFastPath never makes a peer connection', async () => {
    const h = harness();
    const result = await h.connectFast({ mode: 'faceswap_hd', avatarImageSource: 'https://cdn.example/p.jpg' });
    expect(result).toEqual({ gpu: 'NVIDIA H100', transport: 'ws', mode: 'faceswap_hd' });
    expect(h.peers).toEqual([]);
    expect(h.calls[0]).toMatchObject({
      url: 'http://127.0.0.1:8787/api/personalive/session',
      headers: { Authorization: 'Bearer tok-1' },
    });
    expect(JSON.parse(h.posts('/api/set-mode')[0].body as string)).toEqual({ mode: 'faceswap_hd' });
    const form = h.posts('/api/set-avatar')[0].body as FormData;
    expect((form.get('image') as File).name).toBe('avatar.jpg');
    expect(h.uploads).toEqual(['https://cdn.example/p.jpg']);
    // No credentials go to the worker.
    expect(h.calls.slice(1).every((call) => !('Authorization' in call.headers))).toBe(true);
    expect(h.media.sockets.map((s) => s.url)).toEqual(['wss://gpu.example:8443/ws/stream']);
    expect(h.reports.statuses).toEqual(['connecting', 'live']);
    expect(h.reports.streams).toHaveLength(1);
    expect(h.engine.isConnected()).toBe(true);
  });

  it.each([
    [
      'a failed lookup with an error text',
      { [SESSION]: { status: 401, json: { error: 'Sign in again' } } },
      'Sign in again',
    ],
    ['a lookup without baseUrl', { [SESSION]: { json: {} } }, 'GPU WebRTC session lookup failed (200)'],
    [
      'an unreadable failed lookup',
      { [SESSION]: { status: 502, text: '<html>' } },
      'GPU WebRTC session lookup failed (502)',
    ],
    [
      'a worker that answers its health check with 503',
      { [`GET ${WORKER}/health`]: { status: 503, json: {} } },
      'Cannot reach your GPU WebRTC Worker at https://gpu.example:8443. Please verify that your rented GPU pod on RunPod or Vast.ai is running.',
    ],
    [
      'a failed portrait upload',
      { [`POST ${WORKER}/api/set-avatar`]: { status: 413, json: { detail: 'Image too large' } } },
      'Image too large',
    ],
    [
      'a portrait upload refused without detail',
      { [`POST ${WORKER}/api/set-avatar`]: { status: 500, text: '' } },
      'GPU avatar upload failed (500)',
    ],
  ])('fails on %s', async (_, routes, message) => {
    const h = harness(routes);
    await expect(h.connect({ avatarImageSource: 'data:image/jpeg;base64,AA' })).rejects.toThrow(message);
    expect(h.media.sockets).toEqual([]);
    expect(h.engine.isConnected()).toBe(false);
  });

  describe('through the backend relay (a baseUrl that is a path)', () => {
    const RELAY = 'http://127.0.0.1:8787/api/personalive/worker/k1';
    const relayed = (routes: Routes = {}) =>
      harness({
        [SESSION]: { json: { baseUrl: '/api/personalive/worker/k1/', workerUrl: WORKER } },
        [`GET ${RELAY}/health`]: { json: { gpu: 'NVIDIA L4', wsFastPath: true } },
        [`POST ${RELAY}/api/set-mode`]: { json: { ok: true } },
        ...routes,
      });

    it('sends every worker call and the socket to the backend, never to the worker itself', async () => {
      const h = relayed();
      await expect(h.connectFast()).resolves.toMatchObject({ gpu: 'NVIDIA L4', transport: 'ws' });
      expect(h.calls.map((call) => call.url)).toEqual([
        'http://127.0.0.1:8787/api/personalive/session',
        `${RELAY}/health`,
        `${RELAY}/api/set-mode`,
      ]);
      expect(h.media.sockets.map((s) => s.url)).toEqual(['ws://127.0.0.1:8787/api/personalive/worker/k1/ws/stream']);
    });

    it("names the worker's own address when the relay cannot reach it", async () => {
      const h = relayed({ [`GET ${RELAY}/health`]: { status: 502, json: { error: 'Cannot reach your GPU worker' } } });
      await expect(h.connect()).rejects.toThrow(`Cannot reach your GPU WebRTC Worker at ${WORKER}.`);
    });
  });

  it('goes on when the worker cannot set the mode', async () => {
    const h = harness({ [`POST ${WORKER}/api/set-mode`]: { status: 500, json: { detail: 'no' } } });
    await expect(h.connectFast()).resolves.toMatchObject({ transport: 'ws', mode: 'liveportrait' });
  });

  it('an unreadable health reply and an offer refused with 500 end on the fast path, named NVIDIA RTX 4090', async () => {
    const h = harness({
      [`GET ${WORKER}/health`]: { text: 'OK' },
      [`POST ${WORKER}/api/offer`]: { status: 500, text: '' },
    });
    const pending = h.connect();
    await flush();
    h.peers[0].finishGathering();
    await flush();
    expect(h.peers[0].closed).toBe(true);
    expect(h.camera.video.clones[0].stopped).toBe(true);
    h.media.sockets[0].open();
    await expect(pending).resolves.toEqual({ gpu: DEFAULT_HEALTH_GPU, transport: 'ws', mode: 'liveportrait' });
    expect(h.posts('/api/disconnect/')).toEqual([]);
  });

  it('without an answer within 7500 ms falls back and tells the worker to drop the session it gave', async () => {
    const h = harness({
      [`GET ${WORKER}/health`]: { json: { gpu: 'NVIDIA L4' } },
      [`POST ${WORKER}/api/offer`]: { json: { sdp: 'v=0 answer', sessionId: 'sess/7', gpu: 'NVIDIA L4 (pod)' } },
    });
    const pending = h.connect();
    await flush();
    h.peers[0].finishGathering();
    await flush();
    expect(h.peers[0].remoteDescription).toEqual({ type: 'answer', sdp: 'v=0 answer' });
    h.media.clock.advance(7499);
    await flush();
    expect(h.media.sockets).toEqual([]);
    h.media.clock.advance(1);
    await flush();
    const drop = h.calls.find((call) => call.url.includes('/api/disconnect/'))!;
    expect(drop).toMatchObject({ url: `${WORKER}/api/disconnect/sess%2F7`, method: 'POST', keepalive: true });
    expect(h.peers[0].closed).toBe(true);
    h.media.sockets[0].open();
    await expect(pending).resolves.toEqual({ gpu: 'NVIDIA L4', transport: 'ws', mode: 'liveportrait' });
  });

  it.each([
    ['the connection fails', (peer: FakeGpuPeer) => peer.enterState('failed')],
    ['ICE fails', (peer: FakeGpuPeer) => peer.enterIceState('failed')],
  ])('falls back to the fast path at once when %s', async (_, fail) => {
    const h = harness({
      [`GET ${WORKER}/health`]: { json: {} },
      [`POST ${WORKER}/api/offer`]: { json: { sdp: 'v=0 answer' } },
    });
    const pending = h.connect();
    await flush();
    h.peers[0].finishGathering();
    await flush();
    fail(h.peers[0]);
    await flush();
    h.media.sockets[0].open();
    await expect(pending).resolves.toMatchObject({ transport: 'ws' });
  });
});

describe('the WebRTC path', () => {
  const webrtcRoutes = {
    [`GET ${WORKER}/health`]: { json: { gpu: 'NVIDIA H100', wsFastPath: false } },
    [`POST ${WORKER}/api/offer`]: { json: { sdp: 'v=0 answer', type: 'answer', sessionId: 's1' } },
  };

  it('sends a 1080p60 camera clone with its gathered candidates and goes live once media flows', async () => {
    const h = harness(webrtcRoutes);
    const pending = h.connect();
    const peer = await answerOverWebRtc(h);
    await expect(pending).resolves.toEqual({ gpu: 'NVIDIA GPU', transport: 'webrtc', mode: 'liveportrait' });
    const clone = h.camera.video.clones[0];
    expect(clone.constraints).toEqual([
      { width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60, max: 60 } },
    ]);
    expect(peer.added.map((a) => (a.track as unknown as FakeTrack).id)).toEqual(['cam-clone1']);
    expect(peer.configuration).toEqual({ iceServers: [] });
    const offer = JSON.parse(h.posts('/api/offer')[0].body as string);
    expect(offer).toEqual({ type: 'offer', sdp: expect.stringContaining('a=candidate:') });
    expect(h.reports.statuses).toEqual(['connecting', 'live']);
    expect(h.reports.streams).toHaveLength(1);
    expect(h.engine.isConnected()).toBe(true);
    expect(h.media.unloadEvents.count('beforeunload')).toBe(1);
  });

  it('does not go live on a connected state before the worker’s track has arrived', async () => {
    const h = harness(webrtcRoutes);
    let settled = false;
    void h.connect().then(() => (settled = true));
    await flush();
    h.peers[0].finishGathering();
    await flush();
    h.peers[0].enterIceState('completed');
    await flush();
    expect(settled).toBe(false);
    h.peers[0].emitTrack(new FakeStream([new FakeTrack('video', 'remote')]) as unknown as MediaStream);
    await flush();
    expect(settled).toBe(true);
  });

  it('sends the offer after 1500 ms when gathering does not complete', async () => {
    const h = harness(webrtcRoutes);
    void h.connect();
    await flush();
    h.media.clock.advance(1499);
    await flush();
    expect(h.posts('/api/offer')).toEqual([]);
    h.media.clock.advance(1);
    await flush();
    expect(JSON.parse(h.posts('/api/offer')[0].body as string)).toEqual({ type: 'offer', sdp: 'v=0 offer' });
  });

  it('reports statistics each second and a dropped connection once live', async () => {
    const h = harness({
      ...webrtcRoutes,
      [`POST ${WORKER}/api/offer`]: { json: { sdp: 'v=0 answer', gpu: 'RTX 6000' } },
    });
    const pending = h.connect();
    const peer = await answerOverWebRtc(h);
    await expect(pending).resolves.toMatchObject({ gpu: 'RTX 6000' });
    peer.stats = [
      { type: 'inbound-rtp', kind: 'audio', framesPerSecond: 99 },
      { type: 'candidate-pair', state: 'in-progress', currentRoundTripTime: 0.5 },
      { type: 'candidate-pair', state: 'succeeded', currentRoundTripTime: 0.0234 },
      { type: 'inbound-rtp', kind: 'video', framesPerSecond: 59.6, frameWidth: 1920, frameHeight: 1080 },
    ];
    h.media.clock.advance(1000);
    await flush();
    peer.stats = [{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 30, frameWidth: 0, frameHeight: 0 }];
    h.media.clock.advance(1000);
    await flush();
    peer.stats = [{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 0.2 }];
    h.media.clock.advance(1000);
    await flush();
    expect(h.reports.telemetry).toEqual([
      [60, 23, '1920x1080'],
      [30, 0, undefined],
    ]);
    peer.enterState('disconnected');
    expect(h.reports.statuses.at(-1)).toBe('error');
    expect(h.reports.errors).toEqual(['GPU WebRTC stream disconnected. Check your GPU pod status.']);
  });

  it('tells the worker to drop the session on disconnect', async () => {
    const h = harness(webrtcRoutes);
    const pending = h.connect();
    const peer = await answerOverWebRtc(h);
    await pending;
    await h.engine.disconnect();
    expect(h.posts('/api/disconnect/s1')).toHaveLength(1);
    expect(peer.closed).toBe(true);
    expect(h.camera.video.clones[0].stopped).toBe(true);
    expect(h.media.clock.timers.size).toBe(0);
    expect(h.media.unloadEvents.count('beforeunload')).toBe(0);
    expect(h.engine.isConnected()).toBe(false);
  });
});

describe('the fast path', () => {
  /** A live fast-path session with the camera showing frames. */
  async function live(mode = 'liveportrait') {
    const h = harness();
    await h.connectFast({ mode });
    return { ...h, socket: h.media.sockets[0] };
  }

  it('captures by mode: 320 wide at 0.62 for liveportrait, 640 wide at 0.72 otherwise, in the camera’s shape', async () => {
    for (const [mode, encoding] of [
      ['liveportrait', { type: 'image/webp', quality: 0.62, width: 320, height: 180 }],
      ['faceswap_hd', { type: 'image/webp', quality: 0.72, width: 640, height: 360 }],
    ] as const) {
      const h = await live(mode);
      h.media.clock.refresh(30);
      await flush();
      expect(h.media.encodings).toEqual([encoding]);
      expect(h.socket.frames).toHaveLength(1);
      expect(h.media.captures[0].fps).toBe(60);
    }
  });

  it('keeps 28 ms between captures and encodes one frame at a time', async () => {
    const h = await live();
    h.media.clock.refresh(30);
    await flush();
    h.media.clock.refresh(27);
    await flush();
    expect(h.media.encodings).toHaveLength(1);
    h.media.clock.refresh(1);
    await flush();
    expect(h.media.encodings).toHaveLength(2);

    let release: () => void = () => {};
    h.media.settings.encodeHold = new Promise((resolve) => (release = resolve));
    h.media.clock.refresh(30);
    h.media.clock.refresh(30);
    h.media.clock.refresh(30);
    await flush();
    expect(h.media.encodings).toHaveLength(3);
    release();
    await flush();
    h.media.clock.refresh(30);
    await flush();
    expect(h.media.encodings).toHaveLength(4);
    expect(h.socket.frames).toHaveLength(4);
  });

  it('stops at 12 unanswered frames; any message, text included, frees one slot', async () => {
    const h = await live();
    for (let i = 0; i < 20; i += 1) {
      h.media.clock.refresh(30);
      await flush();
    }
    expect(h.socket.frames).toHaveLength(12);
    h.socket.receive('busy');
    for (let i = 0; i < 3; i += 1) {
      h.media.clock.refresh(30);
      await flush();
    }
    expect(h.socket.frames).toHaveLength(13);
  });

  it('sends nothing while more than 256000 bytes wait in the socket, or without a camera frame', async () => {
    const h = await live();
    h.socket.bufferedAmount = 256_001;
    h.media.clock.refresh(30);
    await flush();
    h.socket.bufferedAmount = 256_000;
    h.media.videos[0].readyState = 1;
    h.media.clock.refresh(30);
    await flush();
    expect(h.socket.frames).toHaveLength(0);
    h.media.videos[0].readyState = 2;
    h.media.clock.refresh(30);
    await flush();
    expect(h.socket.frames).toHaveLength(1);
  });

  it('reports arrivals of the last second, latency from the oldest unanswered frame, and the frame size', async () => {
    const h = await live();
    const at = async (time: number, width = 1280, height = 720) => {
      h.media.clock.time = time;
      h.socket.receive(frameBytes(width, height));
      await flush();
    };
    h.media.clock.refresh(30); // sent at 30
    await flush();
    await at(35, 640, 480); // 5 ms: at least 10
    h.media.clock.refresh(30); // sent at 65
    await flush();
    h.media.clock.refresh(30); // sent at 95
    await flush();
    await at(1030); // the oldest unanswered went up at 65; 35 is still within the second
    await at(1100); // 35 has left the window
    await at(1200); // nothing waits for an answer: 10
    expect(h.reports.telemetry).toEqual([
      [1, 10, '640x480'],
      [2, 965, '1280x720'],
      [2, 1005, '1280x720'],
      [3, 10, '1280x720'],
    ]);
  });

  it('composes a 4:3 frame over its blurred backdrop, a near-16:9 frame stretched, the camera before any frame', async () => {
    const h = await live();
    const out = h.media.canvases.find((c) => c.width === 1280 && c.height === 720)!;
    h.media.clock.refresh(30);
    expect(out.ctx.draws.at(-1)).toMatchObject({ source: h.media.videos[0], args: [0, 0, 1280, 720], filter: 'none' });
    h.socket.receive(frameBytes(640, 480));
    await flush();
    out.ctx.draws.length = 0;
    h.media.clock.refresh(30);
    h.media.clock.refresh(30);
    // The backdrop is blurred once per frame, at an eighth of the size, and stretched over the output.
    const backdrop = h.media.canvases.find((c) => c.width === 160 && c.height === 90)!;
    expect(backdrop.ctx.draws).toEqual([
      { source: h.media.pictures[0], args: [0, -15, 160, 120], filter: 'blur(3.25px) brightness(0.45)' },
    ]);
    expect(out.ctx.draws.slice(0, 2)).toEqual([
      { source: backdrop, args: [0, 0, 1280, 720], filter: 'none' },
      { source: h.media.pictures[0], args: [160, 0, 960, 720], filter: 'none' },
    ]);
    h.socket.receive(frameBytes(1280, 704));
    await flush();
    expect(h.media.pictures[0].closed).toBe(true);
    out.ctx.draws.length = 0;
    h.media.clock.refresh(30);
    expect(out.ctx.draws).toEqual([{ source: h.media.pictures[1], args: [0, 0, 1280, 720], filter: 'none' }]);
  });

  it('composes and captures the output once per arrived frame, not on every refresh', async () => {
    const h = await live();
    const out = h.media.canvases.find((c) => c.width === 1280 && c.height === 720)!;
    h.socket.receive(frameBytes(640, 480));
    await flush();
    const drawnBefore = h.media.captures[0].drawn;
    out.ctx.draws.length = 0;
    for (let i = 0; i < 4; i += 1) h.media.clock.refresh(16);
    expect(out.ctx.draws.filter((d) => d.source === h.media.pictures[0])).toHaveLength(1);
    expect(h.media.captures[0].drawn - drawnBefore).toBe(1);
    h.socket.receive(frameBytes(640, 480));
    await flush();
    h.media.clock.refresh(16);
    h.media.clock.refresh(16);
    expect(h.media.captures[0].drawn - drawnBefore).toBe(2);
  });

  it('hands a page-fed track a frame scaled on decoding undrawn, later when the track is busy; others are composed', async () => {
    const h = harness({}, (media) => {
      media.settings.inPage = true;
      media.ports.createDecoderWorker = () => new FakeDecoderWorker(media.pictures) as unknown as Worker;
    });
    await h.connectFast({ mode: 'liveportrait' });
    const socket = h.media.sockets[0];
    const capture = h.media.captures[0];
    const out = h.media.canvases.find((c) => c.width === 1280 && c.height === 720)!;
    h.media.settings.captureBusy = true;
    socket.receive(frameBytes(320, 180));
    await flush();
    out.ctx.draws.length = 0;
    h.media.clock.refresh(16);
    expect(capture.written).toEqual([]);
    h.media.settings.captureBusy = false;
    h.media.clock.refresh(16);
    h.media.clock.refresh(16);
    // Scaled to the output by the decoding worker; the telemetry still names the worker's size.
    expect(capture.written).toEqual([h.media.pictures[0]]);
    expect(h.media.pictures[0]).toMatchObject({ width: 1280, height: 720 });
    expect(h.reports.telemetry.at(-1)?.[2]).toBe('320x180');
    expect(out.ctx.draws).toEqual([]);

    socket.receive(frameBytes(640, 480));
    await flush();
    h.media.clock.refresh(16);
    h.media.clock.refresh(16);
    expect(out.ctx.draws.at(-1)).toMatchObject({ source: h.media.pictures[1], args: [160, 0, 960, 720] });
    expect(capture.written).toEqual([h.media.pictures[0], out]);
    expect(h.media.pictures[0].closed).toBe(true);
  });

  it('a close while live stops the loop and reports it; an error alone does not', async () => {
    const h = await live();
    h.socket.fail();
    expect(h.reports.errors).toEqual([]);
    h.socket.emitClose();
    expect(h.reports.statuses.at(-1)).toBe('error');
    expect(h.reports.errors).toEqual(['GPU HD stream closed unexpectedly.']);
    expect(h.media.clock.frames.size).toBe(0);
    expect(h.engine.isConnected()).toBe(false);
  });

  it.each([
    [
      'an error before opening',
      (h: ReturnType<typeof harness>) => h.media.sockets[0].fail(),
      'GPU HD stream connection failed.',
    ],
    [
      'a refused upgrade',
      (h: ReturnType<typeof harness>) => h.media.sockets[0].emitClose(),
      'GPU HD stream connection failed.',
    ],
    [
      '10 s without opening',
      (h: ReturnType<typeof harness>) => h.media.clock.advance(10_000),
      'GPU HD WebSocket stream timed out.',
    ],
  ])('fails the connect on %s and leaves nothing running', async (_, trouble, message) => {
    const h = harness();
    const pending = h.connect();
    await flush();
    trouble(h);
    await expect(pending).rejects.toThrow(message);
    expect(h.media.sockets[0].closeCalls).toBe(1);
    expect(h.media.videos[0].srcObject).toBeNull();
    expect(h.media.captures[0].stream.tracks.every((t) => t.stopped)).toBe(true);
    expect(h.media.clock.timers.size + h.media.clock.frames.size).toBe(0);
  });

  it('fails without a 2D context', async () => {
    const h = harness();
    h.media.settings.canvasContexts = false;
    await expect(h.connect()).rejects.toThrow('2D canvas unavailable for GPU HD stream.');
  });

  it('puts the camera’s microphone, cloned, beside the canvas in the output', async () => {
    const h = await live();
    const output = h.reports.streams[0] as unknown as FakeStream;
    expect(output.tracks.map((t) => t.id)).toEqual(['canvas', 'mic-clone1']);
    await h.engine.disconnect();
    expect(output.tracks.every((t) => t.stopped)).toBe(true);
    expect(h.camera.audio.stopped).toBe(false);
  });
});

describe('mode, portrait and face lock while live', () => {
  it('a mode switch says "mode:…" on the socket and POSTs set-mode; failures carry the detail or the status', async () => {
    const h = harness();
    await h.connectFast();
    await h.engine.setMode('faceswap_hd');
    expect(h.media.sockets[0].texts).toEqual(['mode:faceswap_hd']);
    expect(JSON.parse(h.posts('/api/set-mode').at(-1)!.body as string)).toEqual({ mode: 'faceswap_hd' });
    h.media.clock.refresh(30);
    await flush();
    expect(h.media.encodings.at(-1)).toMatchObject({ width: 640, quality: 0.72 });

    for (const [reply, message] of [
      [{ status: 409, json: { detail: 'Mode busy' } }, 'Mode busy'],
      [{ status: 500, text: 'oops' }, 'Failed switching GPU mode (500)'],
    ] as const) {
      const failing = harness({ [`POST ${WORKER}/api/set-mode`]: reply });
      await failing.connectFast();
      await expect(failing.engine.setMode('liveportrait')).rejects.toThrow(message);
    }
  });

  it('before connecting, a mode switch only records the mode and a portrait goes nowhere', async () => {
    const h = harness();
    await h.engine.setMode('faceswap_hd');
    await h.engine.setAvatar('data:image/png;base64,AA');
    expect(h.calls).toEqual([]);
    expect(h.engine.currentMode).toBe('faceswap_hd');
  });

  it('re-locks the face over the socket and the worker, ignoring a failed POST', async () => {
    const h = harness({ [`POST ${WORKER}/api/reset-lock`]: { status: 500, text: '' } });
    await h.connectFast();
    await expect(h.engine.resetPrimaryFaceLock()).resolves.toBeUndefined();
    expect(h.media.sockets[0].texts).toEqual(['reset-lock']);
    expect(h.posts('/api/reset-lock')).toHaveLength(1);
  });
});

describe('disconnecting', () => {
  it('on an engine that never connected does nothing and does not fail', async () => {
    const h = harness();
    await expect(h.engine.disconnect()).resolves.toBeUndefined();
    expect(h.calls).toEqual([]);
  });

  it('the window closing ends the session', async () => {
    const h = harness();
    await h.connectFast();
    h.media.unloadEvents.dispatch('beforeunload');
    await flush();
    expect(h.media.sockets[0].closeCalls).toBe(1);
    expect(h.engine.isConnected()).toBe(false);
  });

  const stages: [string, (h: ReturnType<typeof harness>) => Promise<void>][] = [
    ['during the session lookup', () => flush()],
    [
      'during the offer',
      async (h) => {
        await flush();
        h.peers[0].finishGathering();
        await flush();
      },
    ],
    [
      'while waiting for media',
      async (h) => {
        await flush();
        h.peers[0].finishGathering();
        await flush();
        h.peers[0].emitTrack(new FakeStream([new FakeTrack('video', 'remote')]) as unknown as MediaStream);
      },
    ],
    [
      'while the fast path socket opens',
      async (h) => {
        await flush();
        h.peers[0].enterState('failed');
        await flush();
      },
    ],
  ];

  it.each(stages)(
    'a connect torn down %s leaves no peer connection, socket, timer, element or track',
    async (_, reach) => {
      const never = () => new Promise<Response>(() => {});
      const h = harness({
        ...(_ === 'during the session lookup' ? { [SESSION]: never } : {}),
        [`GET ${WORKER}/health`]: { json: {} },
        [`POST ${WORKER}/api/offer`]: _ === 'during the offer' ? never : { json: { sdp: 'v=0', sessionId: 'x1' } },
      });
      const pending = h.connect();
      await reach(h);
      await h.engine.disconnect();
      await expect(pending).rejects.toThrow('Connection cancelled.');
      await flush();
      expect(h.peers.every((peer) => peer.closed)).toBe(true);
      expect(h.camera.video.clones.every((clone) => clone.stopped)).toBe(true);
      expect(h.media.sockets.every((socket) => socket.closeCalls === 1)).toBe(true);
      expect(h.media.videos.every((video) => video.srcObject === null)).toBe(true);
      expect(h.media.captures.flatMap((c) => c.stream.tracks).every((t) => t.stopped)).toBe(true);
      expect(h.media.clock.timers.size + h.media.clock.frames.size).toBe(0);
      expect(h.reports.statuses).toEqual(['connecting']);
      expect(h.engine.isConnected()).toBe(false);
      if (_ === 'while waiting for media') expect(h.posts('/api/disconnect/x1')).toHaveLength(1);
    },
  );
});
