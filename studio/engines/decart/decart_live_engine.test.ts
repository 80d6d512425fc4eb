import { describe, expect, it } from 'vitest';
import type { DecartConnectOptions, LiveEngineCallbacks } from '../../core/controller/engine_slots';
import { DecartLiveEngine, DECART_CONNECT_STOPPED, DECART_SESSION_ERROR } from './decart_live_engine';
import { MISSING_DECART_KEY, MISSING_DECART_TOKEN } from './decart_credential';
import type { DecartStats } from './decart_models';
import type { DecartRealtime, DecartSession, DecartSessionEvents } from './decart_realtime';

class FakeSession implements DecartSession {
  connected = true;
  calls: unknown[][] = [];
  listeners: { [K in keyof DecartSessionEvents]?: (data: DecartSessionEvents[K]) => void } = {};
  failWith: Error | null = null;
  isConnected = () => this.connected;
  private record(...call: unknown[]) {
    this.calls.push(call);
    return this.failWith ? Promise.reject(this.failWith) : Promise.resolve();
  }
  setPrompt = (text: string, options: { enhance: boolean }) => this.record('setPrompt', text, options);
  setImage = (image: unknown) => this.record('setImage', image);
  replaceVideoTrack = (track: MediaStreamTrack) => this.record('replaceVideoTrack', track);
  getSubscribeToken = () => 'sub-token';
  disconnect = () => {
    this.calls.push(['disconnect']);
    this.connected = false;
  };
  on<K extends keyof DecartSessionEvents>(event: K, listener: (data: DecartSessionEvents[K]) => void) {
    (this.listeners as Record<string, unknown>)[event] = listener;
  }
}

type ConnectArgs = Parameters<DecartRealtime['connect']>;

/** A client whose connects finish when the test says so. */
function fakeRealtime() {
  const pending: { args: ConnectArgs; session: FakeSession; open: () => void; fail: (e: unknown) => void }[] = [];
  const realtime: DecartRealtime = {
    connect: (...args) =>
      new Promise((resolve, reject) => {
        const session = new FakeSession();
        pending.push({ args, session, open: () => resolve(session), fail: reject });
      }),
  };
  let loads = 0;
  const loadRealtime = async () => {
    loads += 1;
    return realtime;
  };
  return { pending, loadRealtime, loads: () => loads };
}

const stream = { id: 'camera' } as MediaStream;

function reports() {
  const seen: unknown[][] = [];
  const callbacks: LiveEngineCallbacks = {
    onRemoteStream: (s) => seen.push(['stream', s]),
    onStatus: (s) => seen.push(['status', s]),
    onTelemetry: (fps, latency) => seen.push(['telemetry', fps, latency]),
    onError: (m) => seen.push(['error', m]),
  };
  return { seen, callbacks };
}

function options(patch: Partial<DecartConnectOptions> = {}): DecartConnectOptions {
  return {
    apiKey: 'dk',
    modelId: 'lucy-2.6',
    prompt: 'Neon portrait',
    enhancePrompt: true,
    avatarImage: null,
    mirror: true,
    localStream: stream,
    ...patch,
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function connected(patch: Partial<DecartConnectOptions> = {}) {
  const fake = fakeRealtime();
  const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
  const { seen, callbacks } = reports();
  const done = engine.connect({ ...options(patch), ...callbacks });
  await flush();
  const [first] = fake.pending;
  first.open();
  await done;
  return { engine, fake, seen, session: first.session, args: first.args };
}

describe('DecartLiveEngine.resolveCredential', () => {
  const replying = (status: number, body: string) => {
    const requests: [string, RequestInit | undefined][] = [];
    const fetch = async (url: string, init?: RequestInit) => {
      requests.push([url, init]);
      return new Response(body, { status });
    };
    return { engine: new DecartLiveEngine({ fetch }), requests };
  };

  it.each([
    ['an apiKey', 200, '{"apiKey":"dk-1","token":"t-1"}', 'dk-1'],
    ['only a token', 200, '{"token":"t-1"}', 't-1'],
    ['an empty apiKey and a token', 200, '{"apiKey":"","token":"t-2"}', 't-2'],
  ])('takes the backend reply with %s', async (_case, status, body, expected) => {
    const { engine, requests } = replying(status, body);
    expect(await engine.resolveCredential('', true, 'http://127.0.0.1:8787//', 'tok')).toBe(expected);
    expect(requests).toEqual([
      ['http://127.0.0.1:8787/api/decart/token', { method: 'POST', headers: { Authorization: 'Bearer tok' } }],
    ]);
  });

  it.each([
    ['401 with a body', 401, 'bad token', 'VPS token proxy returned 401: bad token'],
    ['500 with an empty body', 500, '', 'VPS token proxy returned 500'],
    [
      "502 with the server's JSON error",
      502,
      '{"error":"Decart refused the API key"}',
      'VPS token proxy returned 502: Decart refused the API key',
    ],
    ['a reply without a credential', 200, '{"apiKey":"","token":""}', MISSING_DECART_TOKEN],
  ])('fails on %s', async (_case, status, body, message) => {
    const { engine } = replying(status, body);
    await expect(engine.resolveCredential('', true, 'http://b', null)).rejects.toThrow(message);
  });

  it('sends no bearer header without an access token', async () => {
    const { engine, requests } = replying(200, '{"apiKey":"dk"}');
    await engine.resolveCredential('', true, 'http://b', null);
    expect(requests[0][1]).toEqual({ method: 'POST', headers: {} });
  });

  it.each([
    ['', true, '', MISSING_DECART_KEY],
    ['   ', false, 'http://b', MISSING_DECART_KEY],
    ['  dk-typed ', false, 'http://b', 'dk-typed'],
  ])('without the proxy uses the typed key %j', async (key, proxy, vpsUrl, outcome) => {
    const { engine, requests } = replying(200, '{}');
    const result = engine.resolveCredential(key, proxy, vpsUrl, 'tok');
    if (outcome === MISSING_DECART_KEY) await expect(result).rejects.toThrow(outcome);
    else expect(await result).toBe(outcome);
    expect(requests).toEqual([]);
  });
});

describe('DecartLiveEngine.connect', () => {
  it.each([
    [
      'prompt and portrait',
      { prompt: '  Neon portrait ', avatarImage: 'data:image/png;base64,AA' },
      {
        prompt: { text: 'Neon portrait', enhance: true },
        image: 'data:image/png;base64,AA',
      },
    ],
    ['a blank prompt', { prompt: '   ', enhancePrompt: false }, {}],
    ['no enhancing', { prompt: 'x', enhancePrompt: false }, { prompt: { text: 'x', enhance: false } }],
  ])('opens the session with %s', async (_case, patch, initialState) => {
    const { args } = await connected(patch);
    expect(args[0]).toBe('dk');
    expect(args[1]).toBe(stream);
    expect(args[2]).toMatchObject({
      model: { name: 'lucy-2.6', urlPath: '/v1/stream', fps: { ideal: 30, max: 30 }, width: 1280, height: 720 },
      mirror: true,
      initialState,
    });
  });

  it.each(['lucy-restyle-v2v', 'lucy-9', 'toString'])(
    'refuses the unknown model %s before loading the client',
    async (id) => {
      const fake = fakeRealtime();
      const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
      await expect(engine.connect({ ...options({ modelId: id }), ...reports().callbacks })).rejects.toThrow(
        `Model ${id} not found`,
      );
      expect(fake.loads()).toBe(0);
    },
  );

  it('passes the client rejection on and stays idle', async () => {
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
    const done = engine.connect({ ...options(), ...reports().callbacks });
    await flush();
    fake.pending[0].fail(new Error('Invalid API key'));
    await expect(done).rejects.toThrow('Invalid API key');
    expect(engine.isConnected()).toBe(false);
  });

  it.each([
    [
      'the socket closing abnormally',
      new Error('WebSocket closed: 1006'),
      "Could not reach Decart's realtime service: WebSocket closed: 1006",
    ],
  ])('says in words when the client fails on %s', async (_case, error, message) => {
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
    const done = engine.connect({ ...options(), ...reports().callbacks });
    await flush();
    fake.pending[0].fail(error);
    await expect(done).rejects.toThrow(message);
  });

  it('tells within 10 s that Decart cannot be reached, and closes a session that opens later', async () => {
    const timers: [() => void, number][] = [];
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({
      loadRealtime: fake.loadRealtime,
      setTimeout: (run, ms) => timers.push([run, ms]),
      clearTimeout: () => {},
    });
    const done = engine.connect({ ...options(), ...reports().callbacks });
    await flush();
    expect(timers.map(([, ms]) => ms)).toEqual([10_000]);
    timers[0][0]();
    await expect(done).rejects.toThrow("Could not reach Decart's realtime service: no answer within 10 s.");
    fake.pending[0].open();
    await flush();
    expect(fake.pending[0].session.calls).toEqual([['disconnect']]);
    expect(engine.isConnected()).toBe(false);
  });

  it('reports streams and connection states as they come', async () => {
    const { args, seen } = await connected();
    const remote = { id: 'remote' } as MediaStream;
    args[2].onConnectionChange('generating');
    args[2].onRemoteStream(remote);
    args[2].onConnectionChange('reconnecting');
    expect(seen).toEqual([
      ['status', 'generating'],
      ['stream', remote],
      ['status', 'reconnecting'],
    ]);
  });

  const rate = (fps?: number | null, rtt?: number | null): DecartStats => ({
    video: fps === undefined ? undefined : { framesPerSecond: fps },
    connection: { currentRoundTripTime: rtt },
  });

  it.each([
    ['no inbound rate, no round trip', 'lucy-2.6', rate(undefined, null), 30, 40],
    ['a zero rate', 'lucy-restyle-latest', rate(0, 0.05), 30, 50],
    ['a measured rate', 'lucy-2.1', rate(24.6, 0.0834), 25, 83],
    ['a tiny round trip', 'lucy-vton-3.6', rate(29, 0.005), 29, 12],
    ['empty statistics', 'lucy-vton-latest', {}, 30, 40],
  ])('turns statistics with %s into telemetry', async (_case, modelId, stats, fps, latency) => {
    const { session, seen } = await connected({ modelId });
    session.listeners.stats!(stats);
    expect(seen).toEqual([['telemetry', fps, latency]]);
  });

  it.each([
    [{ code: 'X', message: 'Lost the GPU' }, 'Lost the GPU'],
    [{ code: 'X' }, DECART_SESSION_ERROR],
    [null, DECART_SESSION_ERROR],
  ])('reports the error event %j', async (error, message) => {
    const { session, seen, engine } = await connected();
    session.listeners.error!(error as DecartSessionEvents['error']);
    expect(seen).toEqual([['error', message]]);
    expect(engine.isConnected()).toBe(true);
  });
});

describe('DecartLiveEngine live updates', () => {
  it('do nothing before a session is connected', async () => {
    const engine = new DecartLiveEngine({ loadRealtime: fakeRealtime().loadRealtime });
    await expect(engine.updatePrompt('x', true)).resolves.toBeUndefined();
    await expect(engine.updateAvatarImage(null)).resolves.toBeUndefined();
    expect(engine.isConnected()).toBe(false);
  });

  it('forward the prompt untrimmed, the portrait and a new camera track', async () => {
    const { engine, session } = await connected();
    const track = { id: 'v2' } as MediaStreamTrack;
    await engine.updatePrompt(' Glow ', false);
    await engine.updateAvatarImage(null);
    await engine.replaceCameraTrack(track);
    expect(session.calls).toEqual([
      ['setPrompt', ' Glow ', { enhance: false }],
      ['setImage', null],
      ['replaceVideoTrack', track],
    ]);
    expect(engine.getSubscribeToken()).toBe('sub-token');
  });

  it('pass a refusal on to the caller', async () => {
    const { engine, session } = await connected();
    session.failWith = new Error('prompt must not be empty');
    await expect(engine.updatePrompt('', true)).rejects.toThrow('prompt must not be empty');
  });

  it('do nothing while the client reports the session not connected', async () => {
    const { engine, session } = await connected();
    session.connected = false;
    await engine.updatePrompt('x', true);
    expect(session.calls).toEqual([]);
    expect(engine.isConnected()).toBe(false);
  });
});

describe('DecartLiveEngine.disconnect', () => {
  it('closes the session once; a second disconnect does nothing', async () => {
    const { engine, session } = await connected();
    engine.disconnect();
    engine.disconnect();
    expect(session.calls).toEqual([['disconnect']]);
    expect(engine.isConnected()).toBe(false);
  });

  it('ignores a session that throws while closing', async () => {
    const { engine, session } = await connected();
    session.disconnect = () => {
      throw new Error('already gone');
    };
    expect(() => engine.disconnect()).not.toThrow();
    expect(engine.isConnected()).toBe(false);
  });

  it('closes a session that opens after the engine was torn down, and reports nothing of it', async () => {
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
    const { seen, callbacks } = reports();
    const done = engine.connect({ ...options(), ...callbacks });
    await flush();
    engine.disconnect();
    const [late] = fake.pending;
    late.args[2].onConnectionChange('connected');
    late.open();
    await expect(done).rejects.toThrow(DECART_CONNECT_STOPPED);
    expect(late.session.calls).toEqual([['disconnect']]);
    expect(engine.isConnected()).toBe(false);
    expect(seen).toEqual([]);
  });

  it('keeps only the newer session when a new connect overtakes a pending one', async () => {
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({ loadRealtime: fake.loadRealtime });
    const first = engine.connect({ ...options(), ...reports().callbacks });
    await flush();
    const second = engine.connect({ ...options(), ...reports().callbacks });
    await flush();
    fake.pending[1].open();
    await second;
    fake.pending[0].open();
    await expect(first).rejects.toThrow(DECART_CONNECT_STOPPED);
    expect(fake.pending[0].session.calls).toEqual([['disconnect']]);
    expect(fake.pending[1].session.calls).toEqual([]);
    expect(engine.isConnected()).toBe(true);
  });

  it('stops a connect that is torn down while the client is still loading', async () => {
    let finishLoad!: (realtime: DecartRealtime) => void;
    const fake = fakeRealtime();
    const engine = new DecartLiveEngine({ loadRealtime: () => new Promise((resolve) => (finishLoad = resolve)) });
    const done = engine.connect({ ...options(), ...reports().callbacks });
    engine.disconnect();
    finishLoad(await fake.loadRealtime());
    await expect(done).rejects.toThrow(DECART_CONNECT_STOPPED);
    expect(fake.pending).toEqual([]);
  });
});
