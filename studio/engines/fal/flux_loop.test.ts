import { describe, expect, it } from 'vitest';
import type { FalConnectOptions, LiveEngineCallbacks } from '../../core/controller/engine_slots';
import { cameraStream, falWorld, settle, type FakeCanvas, type Replies } from './fal_fakes';
import { FLUX_ERROR, FalLiveEngine } from './fal_live_engine';
import { CANVAS_UNAVAILABLE } from './flux_loop';

const ENDPOINT = 'fal-ai/flux-2/klein/realtime';
const tokenReply: Replies = { '/api/fal/realtime-token': () => ({ body: { token: 'jwt-1' } }) };

function setup(replies: Replies = tokenReply) {
  const w = falWorld(replies);
  const engine = new FalLiveEngine(w.options);
  const seen: unknown[][] = [];
  const callbacks: LiveEngineCallbacks = {
    onRemoteStream: (s) => seen.push(['stream', s]),
    onStatus: (s) => seen.push(['status', s]),
    onTelemetry: (fps, latency) => seen.push(['telemetry', fps, latency]),
    onError: (m) => seen.push(['error', m]),
  };
  const camera = cameraStream();
  const options = (patch: Partial<FalConnectOptions> = {}): FalConnectOptions & LiveEngineCallbacks => ({
    vpsUrl: 'http://127.0.0.1:8787',
    authToken: 'tok',
    endpointId: ENDPOINT,
    prompt: ' Neon glow ',
    avatarImageUrl: null,
    backgroundPrompt: null,
    backgroundImageUrl: null,
    localStream: camera as unknown as MediaStream,
    ...callbacks,
    ...patch,
  });
  const live = async () => {
    expect(await engine.connect(options())).toBe('flux');
    const [capture, output] = w.canvases;
    return { connection: w.connections[0], capture, output, video: w.videos[0] };
  };
  return { w, engine, seen, camera, options, live };
}

describe('Flux connect', () => {
  it('goes live at once on a canvas stream with copies of the microphone, and sends the first frame', async () => {
    const { w, seen, camera, live } = setup();
    const { connection, capture, output, video } = await live();
    expect(connection.handler).toMatchObject({ connectionKey: 'nuvo-flux-uuid-1', throttleInterval: 0 });
    expect([capture.width, capture.height, output.width, output.height]).toEqual([512, 512, 1280, 720]);
    expect([video.muted, video.playsInline, video.srcObject]).toEqual([true, true, camera]);
    const [stream] = seen.find(([kind]) => kind === 'stream')!.slice(1) as [{ tracks: { kind: string; id: string }[] }];
    expect(stream.tracks.map((t) => t.kind)).toEqual(['video', 'audio']);
    expect(stream.tracks[0]).toBe(output.captured);
    expect(stream.tracks[1]).not.toBe(camera.tracks[1]);
    expect(seen.map(([kind, value]) => (kind === 'stream' ? 'stream' : value))).toEqual([
      'connecting',
      'stream',
      'live',
    ]);
    expect(connection.sent).toEqual([
      {
        prompt: 'Neon glow',
        image_url: 'data:image/jpeg;frame1',
        num_inference_steps: 4,
        image_size: 'square',
        seed: 42,
      },
    ]);
    expect(capture.encoded).toEqual([['image/jpeg', 0.78]]);
    expect(w.unload.size).toBe(2);
  });

  it.each([
    [
      [1280, 720],
      [280, 0, 720, 720],
    ],
    [
      [480, 640],
      [0, 80, 480, 480],
    ],
  ])('crops a %j camera to its centred square %j, scaled to 512×512', async (size, crop) => {
    const { w, live } = setup();
    const { connection, video, capture } = await live();
    [video.videoWidth, video.videoHeight] = size;
    connection.handler.onResult({ images: [] });
    await w.clock.advance(250);
    expect(capture.calls.at(-1)!.args.slice(1)).toEqual([...crop, 0, 0, 512, 512]);
  });

  it('asks the backend for realtime tokens with the scope fal names', async () => {
    const { w, live } = setup();
    const { connection } = await live();
    expect(await connection.handler.tokenProvider('fal-ai/flux-2')).toBe('jwt-1');
    expect(w.requests).toEqual([
      {
        path: '/api/fal/realtime-token',
        body: { app: 'fal-ai/flux-2' },
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' },
      },
    ]);
  });

  it.each([
    ['the error of a refusal', { status: 403, body: { error: 'fal is not configured' } }, 'fal is not configured'],
    ['the status of a bare refusal', { status: 503, body: {} }, 'Could not authorize the fal live session (503)'],
    ['a reply without a token', { body: { token: '' } }, 'Could not authorize the fal live session (200)'],
  ])('fails a token request with %s', async (_case, reply, message) => {
    const { live } = setup({ '/api/fal/realtime-token': () => reply });
    const { connection } = await live();
    await expect(connection.handler.tokenProvider('fal-ai/flux-2')).rejects.toThrow(message);
  });

  it('fails without a 2D canvas and releases the camera element on disconnect', async () => {
    const { w, engine, options } = setup();
    w.world.contexts = false;
    await expect(engine.connect(options())).rejects.toThrow(CANVAS_UNAVAILABLE);
    await engine.disconnect();
    expect([w.videos[0].paused, w.videos[0].srcObject, w.connections.length]).toEqual([true, null, 0]);
  });
});

describe('Flux send step', () => {
  it('keeps one frame in flight, gives it up after 4500 ms, and sends again after a result', async () => {
    const { w, live } = setup();
    const { connection } = await live();
    await w.clock.advance(4250);
    expect(connection.sent).toHaveLength(1);
    await w.clock.advance(250);
    expect(connection.sent).toHaveLength(2);
    connection.handler.onResult({ images: [] });
    await w.clock.advance(250);
    expect(connection.sent).toHaveLength(3);
  });

  it('skips while the camera shows no frame and uses the newest look text', async () => {
    const { w, engine, live } = setup();
    const { connection, video } = await live();
    connection.handler.onResult({ images: [] });
    video.readyState = 1;
    await w.clock.advance(1000);
    expect(connection.sent).toHaveLength(1);
    video.readyState = 4;
    engine.updatePrompt('  ');
    await w.clock.advance(250);
    expect(connection.sent.map((r) => r.prompt)).toEqual(['Neon glow', 'Natural studio lighting portrait']);
  });

  it.each([
    [90, 8.3, 90],
    [30, 8.3, 40],
    [400, 2.5, 400],
    [2000, 1, 2000],
  ])('reports a result after %d ms as %d fps and %d ms', async (after, fps, latency) => {
    const { w, seen, live } = setup();
    const { connection } = await live();
    w.clock.now += after;
    connection.handler.onResult({ images: [] });
    expect(seen.at(-1)).toEqual(['telemetry', fps, latency]);
  });

  it('clears the frame in flight when the socket closes, normally too, and sends the next at once', async () => {
    const { w, seen, live } = setup();
    const { connection } = await live();
    connection.handler.onClose?.(1000);
    await w.clock.advance(250);
    expect(connection.sent).toHaveLength(2);
    // A close is not an error: nothing is reported for it.
    expect(seen.filter(([kind]) => kind === 'error')).toEqual([]);
  });

  it('reports errors, clears the frame in flight and keeps sending', async () => {
    const { w, seen, live } = setup();
    const { connection } = await live();
    connection.handler.onError(new Error('Rate limited'));
    connection.handler.onError({});
    connection.handler.onError(undefined);
    expect(seen.slice(-3)).toEqual([
      ['error', 'Rate limited'],
      ['error', '[object Object]'],
      ['error', FLUX_ERROR],
    ]);
    await w.clock.advance(250);
    expect(connection.sent).toHaveLength(2);
  });
});

describe('Flux compositor', () => {
  const ops = (canvas: FakeCanvas) => canvas.calls.map(({ op, args, filter }) => [op, filter, ...args.slice(1)]);

  it('shows the camera cover-fitted until a result arrives, then the result over its blurred backdrop', async () => {
    const { w, live } = setup();
    const { connection, output } = await live();
    expect(ops(output)).toEqual([
      ['fillRect', 'none', 0, 0, 1280, 720],
      ['drawImage', 'none', 0, 0, 1280, 720],
    ]);
    output.calls = [];
    connection.handler.onResult({ images: [{ content: new Uint8Array([1, 2]), content_type: 'image/png' }] });
    await settle();
    w.clock.refresh();
    expect(ops(output)).toEqual([
      ['fillRect', 'none', 0, 0, 1280, 720],
      ['drawImage', 'blur(28px) brightness(0.42)', 0, -280, 1280, 1280],
      ['drawImage', 'none', 280, 0, 720, 720],
    ]);
    expect(output.calls[0].args[0]).toBe('#07080d');
  });

  it('releases a replaced result, and one that decodes after the loop stopped', async () => {
    const { w, engine, live } = setup({
      ...tokenReply,
      '/result.jpg': () => ({ body: {} }),
    });
    const { connection } = await live();
    connection.handler.onResult({ images: [{ content: new Uint8Array([1]) }] });
    await settle();
    connection.handler.onResult({ images: [{ url: 'https://fal.media/result.jpg' }] });
    await settle();
    expect(w.bitmaps.map((b) => b.closed)).toEqual([true, false]);
    connection.handler.onResult({ images: [{ content: new Uint8Array([1]) }] });
    await engine.disconnect();
    await settle();
    expect(w.bitmaps.every((b) => b.closed)).toBe(true);
  });
});

describe('Flux disconnect', () => {
  it('stops the timer, the compositor, the output stream and the camera element, then closes the connection', async () => {
    const { w, engine, live, camera } = setup();
    const { connection, video, output } = await live();
    await engine.disconnect();
    await engine.disconnect();
    expect([w.clock.timers.size, w.clock.frames.size, w.unload.size]).toEqual([0, 0, 0]);
    expect(output.captured!.stopped).toBe(true);
    expect(camera.tracks.some((t) => t.stopped)).toBe(false);
    expect([video.paused, video.srcObject, connection.closed, engine.isConnected()]).toEqual([true, null, true, false]);
    connection.handler.onResult({ images: [] });
    await w.clock.advance(1000);
    expect(connection.sent).toHaveLength(1);
  });

  it('stops a connect torn down while fal’s client is still loading', async () => {
    const w = falWorld(tokenReply);
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const loadVendor = w.options.loadVendor!;
    const engine = new FalLiveEngine({ ...w.options, loadVendor: () => gate.then(loadVendor) });
    const done = engine.connect({
      vpsUrl: 'http://b',
      authToken: '',
      endpointId: ENDPOINT,
      prompt: '',
      avatarImageUrl: null,
      backgroundPrompt: null,
      backgroundImageUrl: null,
      localStream: cameraStream() as unknown as MediaStream,
      onRemoteStream: () => {},
      onStatus: () => {},
      onTelemetry: () => {},
      onError: () => {},
    });
    await engine.disconnect();
    release();
    await expect(done).rejects.toThrow();
    expect([w.connections.length, w.videos.length, w.clock.timers.size, w.unload.size]).toEqual([0, 0, 0, 0]);
  });
});
