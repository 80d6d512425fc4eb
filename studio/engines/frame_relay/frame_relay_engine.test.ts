import { describe, expect, it } from 'vitest';
import { FakeStream, cameraStream, fakeMediaPorts, flush, frameBytes, routedFetch } from '../gpu_server/worker.fakes';
import { FrameRelayEngine, type FrameRelayConnectOptions } from './frame_relay_engine';
import { recordArrival, relayLatency } from './relay_telemetry';

const VPS = 'http://127.0.0.1:8787';
const SESSION = `GET ${VPS}/api/personalive/session`;
const WORKER = 'https://relay.example.modal.run';
const UPLOAD = `POST ${WORKER}/api/upload_reference_image`;

describe('the relay’s telemetry arithmetic', () => {
  it.each([
    [45, 30],
    [3, 2],
    [1, 1],
    [4, 2.7],
  ])('%i frames within 1.5 s give %d a second', (count, rate) => {
    const times = Array.from({ length: count - 1 }, (_, i) => 10_000 - 1400 + i);
    expect(recordArrival(times, 10_000)).toBe(rate);
    expect(times).toHaveLength(count);
  });

  it('drops arrivals older than 1.5 s', () => {
    const times = [1000, 1099, 2400];
    expect(recordArrival(times, 2600)).toBe(1.3);
    expect(times).toEqual([2400, 2600]);
  });

  it.each([
    [500, null, 35],
    [500, 495, 15],
    [500, 420.4, 80],
  ])('latency at %d with the last frame sent at %s is %d', (now, sentAt, latency) => {
    expect(relayLatency(now, sentAt)).toBe(latency);
  });
});

function harness(routes: Parameters<typeof routedFetch>[0] = {}) {
  const media = fakeMediaPorts();
  const { fetch, calls } = routedFetch({
    [SESSION]: { json: { baseUrl: WORKER + '/' } },
    [UPLOAD]: { json: { ok: true } },
    ...routes,
  });
  const engine = new FrameRelayEngine({
    ...media.ports,
    fetch,
    randomId: () => '4b8e-uuid',
    imageSourceToBlob: async (source) => (source ? new Blob(['portrait']) : null),
  });
  const camera = cameraStream();
  const reports = {
    statuses: [] as string[],
    errors: [] as string[],
    streams: [] as MediaStream[],
    telemetry: [] as number[][],
  };
  const connect = (overrides: Partial<FrameRelayConnectOptions> = {}) =>
    engine.connect({
      vpsUrl: VPS,
      authToken: 'tok',
      avatarImageSource: null,
      localStream: camera.stream,
      onRemoteStream: (stream) => reports.streams.push(stream),
      onStatus: (status) => reports.statuses.push(status),
      onTelemetry: (fps, latency) => reports.telemetry.push([fps, latency]),
      onError: (message) => reports.errors.push(message),
      ...overrides,
    });
  const live = async (overrides: Partial<FrameRelayConnectOptions> = {}) => {
    const pending = connect(overrides);
    await flush();
    media.sockets[0].open();
    await pending;
    return media.sockets[0];
  };
  return { engine, media, calls, camera, reports, connect, live };
}

describe('connecting to the frame relay worker', () => {
  it('uploads the portrait, opens the socket, says "resume" and goes live with the canvas and microphone', async () => {
    const h = harness();
    const socket = await h.live({ avatarImageSource: 'https://cdn.example/a.jpg' });
    const upload = h.calls.find((call) => call.url.endsWith('/api/upload_reference_image'))!;
    expect(((upload.body as FormData).get('ref_image') as File).name).toBe('avatar.jpg');
    expect(socket.url).toBe('wss://relay.example.modal.run/api/ws/4b8e-uuid');
    expect(socket.binaryType).toBe('arraybuffer');
    expect(socket.texts).toEqual([JSON.stringify({ status: 'resume' })]);
    expect(h.reports.statuses).toEqual(['connecting', 'live']);
    expect((h.reports.streams[0] as unknown as FakeStream).tracks.map((t) => t.id)).toEqual(['canvas', 'mic-clone1']);
    expect(h.media.captures[0].fps).toBe(30);
    expect(h.engine.isConnected()).toBe(true);
    expect([h.media.unloadEvents.count('beforeunload'), h.media.unloadEvents.count('pagehide')]).toEqual([1, 1]);
  });

  it('uses ws:// for a plain http worker', async () => {
    const h = harness({ [SESSION]: { json: { baseUrl: 'http://10.0.0.5:8000' } } });
    expect((await h.live()).url).toBe('ws://10.0.0.5:8000/api/ws/4b8e-uuid');
  });

  it.each([
    ['a lookup without baseUrl', { [SESSION]: { json: { note: 'cold' } } }, 'PersonaLive GPU session failed (200)'],
    [
      'a lookup refused with an error text',
      { [SESSION]: { status: 403, json: { error: 'No GPU plan' } } },
      'No GPU plan',
    ],
    [
      'an upload refused with a long reply',
      { [UPLOAD]: { status: 422, text: 'x'.repeat(200) } },
      `PersonaLive avatar upload failed (422): ${'x'.repeat(140)}`,
    ],
  ])('fails on %s', async (_, routes, message) => {
    const h = harness(routes);
    await expect(h.connect({ avatarImageSource: 'data:image/png;base64,AA' })).rejects.toThrow(message);
    expect(h.media.sockets).toEqual([]);
  });

  it.each([
    [
      'an error',
      (s: { fail(): void }) => s.fail(),
      'PersonaLive GPU WebSocket connection failed. Check your Modal GPU URL.',
    ],
    ['a close', (s: { emitClose(): void }) => s.emitClose(), 'PersonaLive GPU socket closed during startup.'],
  ])('fails on %s before the socket opens', async (_, trouble, message) => {
    const h = harness();
    const pending = h.connect();
    await flush();
    trouble(h.media.sockets[0]);
    await expect(pending).rejects.toThrow(message);
    expect(h.media.clock.timers.size).toBe(0);
  });

  it('gives up after 25 s without the socket opening', async () => {
    const h = harness();
    const pending = h.connect();
    await flush();
    h.media.clock.advance(24_999);
    await flush();
    h.media.clock.advance(1);
    await expect(pending).rejects.toThrow(
      'PersonaLive GPU worker is warming up or unreachable. Wait ~15s and click Go Live again.',
    );
    expect(h.media.sockets[0].closeCalls).toBe(1);
  });

  it('fails without a 2D context', async () => {
    const h = harness();
    h.media.settings.canvasContexts = false;
    await expect(h.connect()).rejects.toThrow('2D canvas unavailable for PersonaLive stream.');
  });
});

describe('streaming through the relay', () => {
  it('every 33 ms sends the camera’s centred square as a 512×512 JPEG, one encoding at a time', async () => {
    const h = harness();
    const socket = await h.live();
    const crop = h.media.canvases.find((c) => c.width === 512)!;
    let release: () => void = () => {};
    h.media.settings.encodeHold = new Promise((resolve) => (release = resolve));
    h.media.clock.advance(33);
    h.media.clock.advance(33);
    expect(crop.ctx.draws).toEqual([
      { source: h.media.videos[0], args: [280, 0, 720, 720, 0, 0, 512, 512], filter: 'none' },
    ]);
    expect(h.media.encodings).toEqual([{ type: 'image/jpeg', quality: 0.8, width: 512, height: 512 }]);
    release();
    await flush();
    expect(socket.frames).toHaveLength(1);
    socket.bufferedAmount = 256_001;
    h.media.clock.advance(33);
    expect(h.media.encodings).toHaveLength(1);
    socket.bufferedAmount = 0;
    h.media.clock.advance(33);
    expect(h.media.encodings).toHaveLength(2);
  });

  it('reports the arrival rate and the time since the last frame went up, and composes the result over its backdrop', async () => {
    const h = harness();
    const socket = await h.live();
    h.media.clock.time = 100;
    socket.receive(frameBytes(512, 512)); // before any frame was sent
    await flush();
    h.media.clock.advance(33); // a frame goes up at 133
    await flush();
    h.media.clock.time = 200;
    socket.receive(frameBytes(512, 512));
    await flush();
    expect(h.reports.telemetry).toEqual([
      [1, 35],
      [1.3, 67],
    ]);
    expect(h.media.pictures[0].closed).toBe(true);
    const out = h.media.canvases.find((c) => c.width === 1280)!;
    out.ctx.draws.length = 0;
    h.media.clock.refresh();
    expect(out.ctx.fills.at(-1)).toEqual({ style: '#07080d', args: [0, 0, 1280, 720] });
    const backdrop = h.media.canvases.find((c) => c.width === 160)!;
    expect(backdrop.ctx.draws).toEqual([
      { source: h.media.pictures[1], args: [0, -35, 160, 160], filter: 'blur(3.25px) brightness(0.42)' },
    ]);
    expect(out.ctx.draws).toEqual([
      { source: backdrop, args: [0, 0, 1280, 720], filter: 'none' },
      { source: h.media.pictures[1], args: [280, 0, 720, 720], filter: 'none' },
    ]);
  });

  it('before any result shows the camera covering the canvas; an undecodable frame is skipped', async () => {
    const h = harness();
    const socket = await h.live();
    h.media.videos[0].videoWidth = 640;
    h.media.videos[0].videoHeight = 480;
    socket.receive(new TextEncoder().encode('garbage').buffer);
    await flush();
    h.media.clock.refresh();
    const out = h.media.canvases.find((c) => c.width === 1280)!;
    expect(out.ctx.draws).toEqual([{ source: h.media.videos[0], args: [0, -120, 1280, 960], filter: 'none' }]);
  });

  it('a "send_frame" status sets the ready flag; other text is ignored', async () => {
    const h = harness();
    const socket = await h.live();
    h.engine.sendReady = false;
    socket.receive('{"status":"busy"}');
    socket.receive('not json');
    h.media.clock.advance(33);
    expect(h.media.encodings).toHaveLength(0);
    socket.receive('{"status":"send_frame"}');
    h.media.clock.advance(33);
    expect(h.media.encodings).toHaveLength(1);
  });

  it('after opening, an error reports "error" with its message and a close reports "idle"', async () => {
    const h = harness();
    const socket = await h.live();
    socket.fail();
    expect(h.reports.errors).toEqual(['PersonaLive GPU WebSocket connection failed. Check your Modal GPU URL.']);
    expect(h.engine.isConnected()).toBe(false);
    socket.emitClose();
    expect(h.reports.statuses).toEqual(['connecting', 'live', 'error', 'idle']);
    h.media.clock.advance(33);
    expect(h.media.encodings).toHaveLength(0);
  });
});

describe('disconnecting the relay', () => {
  it('does nothing on an engine that never connected; isConnected is false until the socket opens', async () => {
    const h = harness();
    await expect(h.engine.disconnect()).resolves.toBeUndefined();
    const pending = h.connect();
    await flush();
    expect(h.engine.isConnected()).toBe(false);
    h.media.sockets[0].open();
    await pending;
    expect(h.engine.isConnected()).toBe(true);
  });

  it('an upload while idle goes nowhere', async () => {
    const h = harness();
    await h.engine.uploadReferenceAvatar('data:image/png;base64,AA');
    expect(h.calls).toEqual([]);
  });

  it.each(['live', 'while the socket opens'])(
    '%s, leaves no socket, timer, element or track running',
    async (stage) => {
      const h = harness();
      let pending: Promise<void> | null = null;
      if (stage === 'live') await h.live();
      else {
        pending = h.connect();
        await flush();
      }
      await h.engine.disconnect();
      if (pending) await expect(pending).rejects.toThrow('Connection cancelled.');
      expect(h.media.sockets[0].closeCalls).toBe(1);
      expect(h.media.videos[0].srcObject).toBeNull();
      expect(h.media.captures[0].stream.tracks.every((t) => t.stopped)).toBe(true);
      expect(h.media.clock.timers.size + h.media.clock.frames.size).toBe(0);
      expect(h.media.unloadEvents.count('pagehide')).toBe(0);
      expect(h.camera.video.stopped || h.camera.audio.stopped).toBe(false);
    },
  );
});
