import { describe, expect, it } from 'vitest';
import type { FalConnectOptions, LiveEngineCallbacks } from '../../core/controller/engine_slots';
import { EDEN_LIVE_MODEL_ID, composeEdenPrompt } from '../preparation/eden_prompt';
import {
  FakeTrack,
  cameraStream,
  falWorld,
  settle,
  type FakeSession,
  type FakeStream,
  type Replies,
  type Reply,
} from './fal_fakes';
import { DEFAULT_LOOK_TEXT, EDEN_WEBRTC_ERROR, FalLiveEngine, NO_EDEN_CAMERA } from './fal_live_engine';

const AVATAR = 'data:image/png;base64,AVATAR';
const ANCHOR = 'https://fal.media/anchor.png';
const IDENTITY = 'a woman with short red hair';

/** Backend stand-ins that answer the anchor and identity requests. */
const helpers: Replies = {
  '/api/fal/eden-anchor': () => ({ body: { anchorImageUrl: ` ${ANCHOR} ` } }),
  '/api/fal/describe-avatar': () => ({ body: { description: ` ${IDENTITY} ` } }),
};

function reports() {
  const seen: unknown[][] = [];
  const callbacks: LiveEngineCallbacks & Pick<FalConnectOptions, 'onModeNotice'> = {
    onRemoteStream: (s) => seen.push(['stream', s]),
    onStatus: (s) => seen.push(['status', s]),
    onTelemetry: (fps, latency) => seen.push(['telemetry', fps, latency]),
    onError: (m) => seen.push(['error', m]),
    onModeNotice: (t) => seen.push(['notice', t]),
  };
  return { seen, callbacks };
}

function setup(replies: Replies = helpers) {
  const w = falWorld(replies);
  const engine = new FalLiveEngine(w.options);
  const { seen, callbacks } = reports();
  const camera = cameraStream();
  const options = (patch: Partial<FalConnectOptions> = {}): FalConnectOptions & LiveEngineCallbacks => ({
    vpsUrl: 'http://127.0.0.1:8787/',
    authToken: 'tok',
    endpointId: '',
    prompt: 'Warm smile',
    avatarImageUrl: AVATAR,
    backgroundPrompt: null,
    backgroundImageUrl: null,
    localStream: camera as unknown as MediaStream,
    ...callbacks,
    ...patch,
  });
  /** Connects on Eden, lets the session go live and waits out the configure delay. */
  const live = async (patch: Partial<FalConnectOptions> = {}) => {
    const done = engine.connect(options(patch));
    await settle();
    const session = w.sessions.at(-1)!;
    session.goLive();
    await w.clock.advance(250);
    expect(await done).toBe('eden');
    return session;
  };
  return { w, engine, seen, camera, options, live };
}

const types = (session: FakeSession) => session.sent.map((m) => m.type);

describe('FalLiveEngine endpoint choice', () => {
  it.each([
    ['', 'eden', EDEN_LIVE_MODEL_ID],
    ['  ', 'eden', EDEN_LIVE_MODEL_ID],
    ['decart/lucy-2.1', 'eden', EDEN_LIVE_MODEL_ID],
    ['vast/other-live', 'eden', 'vast/other-live'],
    ['fal-ai/flux-2/klein/realtime', 'flux', 'fal-ai/flux-2/klein/realtime'],
    ['acme/superflux', 'flux', 'acme/superflux'],
  ])('runs %j on %s at %s', async (endpointId, path, endpoint) => {
    const { w, engine, options } = setup();
    const done = engine.connect(options({ endpointId, avatarImageUrl: null }));
    await settle();
    if (path === 'eden') {
      w.sessions[0].goLive();
      await w.clock.advance(250);
      expect(w.sessions[0].endpoint).toBe(endpoint);
    } else {
      expect(w.connections[0].endpoint).toBe(endpoint);
    }
    expect(await done).toBe(path);
  });
});

describe('FalLiveEngine Eden connect', () => {
  it('sends an 832×480 camera copy, anchors the avatar and configures 250 ms after the session is ready', async () => {
    const { w, engine, seen, camera, options } = setup();
    const done = engine.connect(options({ prompt: '  Warm smile  ', backgroundPrompt: ' neon city ' }));
    await settle();
    const [session] = w.sessions;
    const clone = (session.options.localStream as unknown as FakeStream).tracks;
    expect(clone).toHaveLength(1);
    expect(clone[0]).not.toBe(camera.tracks[0]);
    expect(clone[0].constraints).toEqual([{ width: { ideal: 832 }, height: { ideal: 480 }, frameRate: { ideal: 30 } }]);
    expect(session.options).toMatchObject({ receive: ['video'], negotiationTimeoutMs: 30000 });
    expect(w.signalling).toEqual([{ proxyUrl: 'http://127.0.0.1:8787/api/fal/proxy', token: 'tok' }]);
    const sent = w.requests.map(({ path, body, headers }) => [path, body, headers.Authorization]);
    expect(sent.sort((a, b) => String(a[0]).localeCompare(String(b[0])))).toEqual([
      ['/api/fal/describe-avatar', { avatarImageDataUrl: `small(${AVATAR})` }, 'Bearer tok'],
      [
        '/api/fal/eden-anchor',
        {
          webcamFrameDataUrl: 'data:image/jpeg;still',
          avatarImageDataUrl: `small(${AVATAR})`,
          backgroundPrompt: 'neon city',
        },
        'Bearer tok',
      ],
    ]);
    session.goLive();
    await w.clock.advance(249);
    expect(session.sent).toEqual([]);
    await w.clock.advance(1);
    expect(await done).toBe('eden');
    expect(session.sent).toEqual([
      {
        type: 'configure',
        prompt: composeEdenPrompt('Warm smile', IDENTITY, 'neon city'),
        image_url: ANCHOR,
        enable_prompt_expansion: false,
      },
    ]);
    expect(seen).toEqual([
      ['status', 'connecting'],
      ['notice', 'Locking exact avatar pose & virtual background… hold steady 2s.'],
      ['status', 'live'],
      ['status', 'live'],
      ['telemetry', 16, 68],
    ]);
    expect(engine.isConnected()).toBe(true);
  });

  it('without an avatar sends no lock notice, makes no anchor or identity request and no image_url', async () => {
    const { w, seen, live } = setup();
    const session = await live({ avatarImageUrl: null, prompt: '  ' });
    expect(w.requests).toEqual([]);
    expect(seen.filter(([kind]) => kind === 'notice')).toEqual([]);
    expect(session.sent).toEqual([
      { type: 'configure', prompt: composeEdenPrompt(DEFAULT_LOOK_TEXT, null, null), enable_prompt_expansion: false },
    ]);
  });

  it('names the camera-frame lock without a background, and goes on plainly when the helpers fail', async () => {
    const { seen, live } = setup({
      '/api/fal/eden-anchor': () => ({ status: 500, body: { error: 'busy' } }),
      '/api/fal/describe-avatar': () => ({ body: { description: '   ' } }),
    });
    const session = await live();
    expect(seen).toContainEqual(['notice', 'Locking exact avatar pose onto your camera frame… hold steady 2s.']);
    expect(session.sent[0]).toEqual({
      type: 'configure',
      prompt: composeEdenPrompt('Warm smile', null, null),
      enable_prompt_expansion: false,
    });
  });

  it('fails without a camera video track and leaves nothing running after disconnect', async () => {
    const { w, engine, options } = setup();
    await expect(
      engine.connect(options({ localStream: cameraStream(false) as unknown as MediaStream })),
    ).rejects.toThrow(NO_EDEN_CAMERA);
    await engine.disconnect();
    expect([w.sessions.length, w.clock.timers.size, w.unload.size, engine.isConnected()]).toEqual([0, 0, 0, false]);
  });

  it("fails with fal's message when the session fails before it is live", async () => {
    const { w, engine, seen, options } = setup();
    const done = engine.connect(options());
    await settle();
    w.sessions[0].refuse(new Error('Realtime session negotiation timed out after 30000 ms.'));
    await expect(done).rejects.toThrow('Realtime session negotiation timed out after 30000 ms.');
    expect(seen.at(-1)).toEqual(['status', 'error']);
    expect(engine.isConnected()).toBe(false);
  });

  it.each([
    [30, 45],
    [80.4, 80],
    [500, 120],
  ])('reports media %d ms after opening with 16 fps and %d ms', async (after, latency) => {
    const { w, engine, seen, options } = setup();
    const done = engine.connect(options({ avatarImageUrl: null }));
    await settle();
    const [session] = w.sessions;
    w.clock.now += after;
    const remote = { id: 'generated' } as MediaStream;
    session.options.onMedia(remote);
    session.goLive();
    await w.clock.advance(250);
    await done;
    expect(seen).toContainEqual(['stream', remote]);
    expect(seen.filter(([kind]) => kind === 'telemetry')).toEqual([['telemetry', 16, latency]]);
  });
});

describe('FalLiveEngine Eden messages', () => {
  it.each([
    ['{"type":"stats","generation_fps":15.96}', [['telemetry', 16, 65]]],
    ['{"type":"stats","generation_fps":12.34,"latency_ms":80.6}', [['telemetry', 12.3, 81]]],
    ['{"type":"stats","latency_ms":80}', []],
    ['{"type":"error","error":"GPU busy"}', [['error', 'Eden Live: GPU busy']]],
    ['{"type":"error","error":""}', []],
    ['{"type":"unknown"}', []],
    ['not json', []],
    ['null', []],
  ])('answers %s', async (text, expected) => {
    const { seen, live } = setup();
    const session = await live();
    seen.length = 0;
    session.options.onData(text);
    expect(seen).toEqual(expected);
  });

  it('pings every 8000 ms with the wall-clock time', async () => {
    const { w, live } = setup();
    const session = await live();
    const start = w.clock.epoch;
    await w.clock.advance(16000);
    expect(session.sent.slice(1)).toEqual([
      { type: 'ping', ts: start + 8000 },
      { type: 'ping', ts: start + 16000 },
    ]);
  });

  it.each([
    [new Error('ICE disconnected'), 'ICE disconnected'],
    ['socket closed', 'socket closed'],
    [undefined, EDEN_WEBRTC_ERROR],
  ])('reports the session error %j while live', async (error, message) => {
    const { seen, live } = setup();
    const session = await live();
    session.options.onError(error);
    expect(seen.at(-1)).toEqual(['error', message]);
  });

  it('reports a failure after going live as "error" only', async () => {
    const { seen, live, engine } = setup();
    const session = await live();
    seen.length = 0;
    session.options.onState('failed');
    session.options.onError(new Error('gone'));
    expect(seen).toEqual([['status', 'error']]);
    expect(engine.isConnected()).toBe(false);
  });
});

describe('FalLiveEngine refresh on "stream_exhausted"', () => {
  it('runs one refresh for two messages, reusing the first anchor, identity and camera copy', async () => {
    const { w, seen, live, engine } = setup();
    const first = await live();
    const requestsBefore = w.requests.length;
    engine.updatePrompt('Cool look');
    seen.length = 0;
    first.options.onData('{"type":"stream_exhausted"}');
    first.options.onData('{"type":"stream_exhausted"}');
    await settle();
    expect(w.sessions).toHaveLength(2);
    expect(types(first).slice(-1)).toEqual(['stop']);
    expect(first.closed).toBe(true);
    const second = w.sessions[1];
    expect(second.options.localStream).toBe(first.options.localStream);
    second.goLive();
    await w.clock.advance(250);
    expect(second.sent).toEqual([
      {
        type: 'configure',
        prompt: composeEdenPrompt('Cool look', IDENTITY, null),
        image_url: ANCHOR,
        enable_prompt_expansion: false,
      },
    ]);
    expect(w.requests).toHaveLength(requestsBefore);
    expect(w.stills).toHaveLength(1);
    expect(seen).toEqual([
      ['notice', 'Refreshing live cloud stream seamlessly…'],
      ['status', 'idle'],
      ['status', 'live'],
      ['status', 'live'],
      ['telemetry', 16, 68],
    ]);
    expect(w.clock.intervals()).toEqual([8000]);
    expect(engine.isConnected()).toBe(true);
  });

  it('reports "idle" and the failure when the new session fails', async () => {
    const { w, seen, live, engine } = setup();
    const first = await live();
    first.options.onData('{"type":"stream_exhausted"}');
    await settle();
    w.sessions[1].refuse(new Error('No capacity'));
    await settle();
    expect(seen.slice(-2)).toEqual([
      ['status', 'idle'],
      ['error', 'No capacity'],
    ]);
    expect(engine.isConnected()).toBe(false);
    expect(w.clock.intervals()).toEqual([]);
  });
});

describe('FalLiveEngine live updates on Eden', () => {
  it('sends a prompt update composed with the identity; a blank one falls back to the default look', async () => {
    const { live, engine } = setup();
    const session = await live();
    engine.updatePrompt('  Golden hour ');
    engine.updatePrompt(' ');
    expect(session.sent.slice(1)).toEqual([
      { type: 'prompt', prompt: composeEdenPrompt('Golden hour', IDENTITY, null) },
      { type: 'prompt', prompt: composeEdenPrompt(DEFAULT_LOOK_TEXT, IDENTITY, null) },
    ]);
  });

  it('resets with image_url null when the avatar is removed', async () => {
    const { live, engine, w } = setup();
    const session = await live();
    const before = w.requests.length;
    await engine.updateAvatarImage(null, 'Plain look');
    expect(session.sent.slice(1)).toEqual([
      { type: 'reset', prompt: composeEdenPrompt('Plain look', null, null), image_url: null },
    ]);
    expect(w.requests).toHaveLength(before);
  });

  it('anchors a new avatar and keeps the look text when the new one is blank', async () => {
    const { live, engine, w } = setup();
    const session = await live({ avatarImageUrl: null });
    await engine.updateAvatarImage('data:image/png;base64,NEW', '  ');
    expect(w.requests.map((r) => r.path).sort()).toEqual(['/api/fal/describe-avatar', '/api/fal/eden-anchor']);
    expect(session.sent.slice(1)).toEqual([
      { type: 'reset', prompt: composeEdenPrompt('Warm smile', IDENTITY, null), image_url: ANCHOR },
    ]);
  });

  it('drops an avatar change whose anchor arrives after the engine left Eden', async () => {
    let answer!: (reply: Reply) => void;
    const { live, engine } = setup({
      ...helpers,
      '/api/fal/eden-anchor': () => new Promise((resolve) => (answer = resolve)),
    });
    const connecting = live({ avatarImageUrl: null });
    const session = await connecting;
    const change = engine.updateAvatarImage(AVATAR, null);
    await settle();
    await engine.disconnect();
    answer({ body: { anchorImageUrl: ANCHOR } });
    await change;
    expect(types(session)).toEqual(['configure', 'stop']);
  });

  it.each([
    ['an anchor is built', helpers, { image_url: ANCHOR }, true],
    ['no anchor can be built', { ...helpers, '/api/fal/eden-anchor': () => ({ body: {} }) }, {}, false],
  ])('re-locks the pose when %s', async (_case, replies, extra, result) => {
    const { live, engine } = setup(replies);
    const session = await live();
    expect(await engine.reAnchorLivePose()).toBe(result);
    expect(session.sent.at(-1)).toEqual({ type: 'reset', prompt: session.sent[0].prompt, ...extra });
  });

  it('re-locks without an avatar by resetting to no picture', async () => {
    const { live, engine } = setup();
    const session = await live({ avatarImageUrl: null });
    expect(await engine.reAnchorLivePose()).toBe(true);
    expect(session.sent.at(-1)).toEqual({ type: 'reset', prompt: session.sent[0].prompt, image_url: null });
  });

  it('re-anchors on a background change, with the new background in the anchor and the prompt', async () => {
    const { live, engine, w } = setup();
    const session = await live();
    expect(await engine.updateBackground(' beach at dusk ', 'data:image/png;base64,BG')).toBe(true);
    expect(w.requests.at(-1)).toMatchObject({
      path: '/api/fal/eden-anchor',
      body: { backgroundPrompt: 'beach at dusk', backgroundImageDataUrl: 'small(data:image/png;base64,BG)' },
    });
    expect(session.sent.at(-1)).toEqual({
      type: 'reset',
      prompt: composeEdenPrompt('Warm smile', IDENTITY, ' beach at dusk '),
      image_url: ANCHOR,
    });
  });

  it('keeps changes for later and answers false when not live', async () => {
    const { engine, w } = setup();
    expect(await engine.updateBackground('beach', null)).toBe(false);
    expect(await engine.reAnchorLivePose()).toBe(false);
    await engine.updateAvatarImage(AVATAR, 'x');
    engine.updatePrompt('y');
    expect([w.requests, w.sessions]).toEqual([[], []]);
  });
});

describe('FalLiveEngine disconnect', () => {
  it('stops the camera copy, the keep-alive and the session, and unregisters the unload handler; twice is harmless', async () => {
    const { w, live, engine, seen, camera } = setup();
    const session = await live();
    expect([...w.unload.keys()]).toEqual(['beforeunload', 'pagehide']);
    seen.length = 0;
    await engine.disconnect();
    await engine.disconnect();
    const copy = (session.options.localStream as unknown as FakeStream).tracks[0];
    expect(copy.stopped).toBe(true);
    expect(camera.tracks.some((track) => track.stopped)).toBe(false);
    expect(types(session)).toEqual(['configure', 'stop']);
    expect(session.closed).toBe(true);
    expect(seen).toEqual([['status', 'idle']]);
    expect([w.clock.timers.size, w.unload.size, engine.isConnected()]).toEqual([0, 0, false]);
  });

  it('runs when the window unloads', async () => {
    const { w, live, engine } = setup();
    const session = await live();
    w.unload.get('pagehide')!();
    await settle();
    expect(session.closed).toBe(true);
    expect(engine.isConnected()).toBe(false);
  });

  it.each([
    ['the anchor request', 'anchor'],
    ['the session negotiation', 'ready'],
    ['the configure delay', 'delay'],
  ])('during %s leaves no session, timer or camera copy once the connect settles', async (_case, stage) => {
    let answer!: (reply: Reply) => void;
    const replies =
      stage === 'anchor'
        ? { ...helpers, '/api/fal/eden-anchor': () => new Promise<Reply>((r) => (answer = r)) }
        : helpers;
    const { w, engine, options } = setup(replies);
    const done = engine.connect(options());
    done.catch(() => {});
    await settle();
    if (stage === 'delay') {
      w.sessions[0].goLive();
      await settle();
    }
    await engine.disconnect();
    if (stage === 'anchor') answer({ body: { anchorImageUrl: ANCHOR } });
    if (stage === 'ready') w.sessions[0].goLive();
    await w.clock.advance(30000);
    await expect(done).rejects.toThrow();
    expect(w.sessions.every((s) => s.closed)).toBe(true);
    expect(w.sessions.flatMap((s) => s.sent.map((m) => m.type)).filter((t) => t !== 'stop')).toEqual([]);
    expect([w.clock.timers.size, w.unload.size, engine.isConnected()]).toEqual([0, 0, false]);
    const copies = w.sessions.flatMap((s) => (s.options.localStream as unknown as FakeStream).tracks);
    expect(copies.every((track) => track.stopped)).toBe(true);
  });
});

// Keeps ids stable across test files that count tracks.
FakeTrack.count = 0;
