import { describe, expect, it } from 'vitest';
import {
  FakeClock,
  FakeStream,
  FakeTrack,
  FakeUnloadEvents,
  FakeVideo,
  cameraStream,
  deferred,
  flush,
  routedFetch,
} from '../gpu_server/worker.fakes';
import { floatToPcm16, pcmChunks, renderedFrames, type ClipDecoding } from './pcm16';
import { SimliAvatarEngine, type SimliConnectOptions } from './simli_avatar_engine';
import { adaptSimliClient, type SimliClientInit, type SimliClientLike, type SimliEvent } from './simli_client_port';

describe('16-bit PCM for Simli', () => {
  it.each([
    [-1, -32768],
    [1, 32767],
    [1.5, 32767],
    [-1.5, -32768],
    [-0.5, -16384],
    [0.5, 16384],
    [0.5 / 32767, 1], // a half rounds up
    [-0.5 / 32768, 0], // a negative half rounds up too, to 0
    [-1.5 / 32768, -1],
    [0, 0],
  ])('%d becomes %i', (sample, value) => {
    const bytes = floatToPcm16([sample], 1);
    expect(new DataView(bytes.buffer).getInt16(0, true)).toBe(value);
  });

  it('writes little-endian and fills missing samples with 0', () => {
    expect([...floatToPcm16([-1, 1], 3)]).toEqual([0x00, 0x80, 0xff, 0x7f, 0, 0]);
  });

  it.each([
    [0.5, 8000],
    [1, 16000],
    [0, 1],
    [1e-5, 1],
  ])('a clip of %d s renders %i frames', (seconds, frames) => {
    expect(renderedFrames(seconds)).toBe(frames);
  });

  it.each([
    [16000, [6000, 6000, 4000]],
    [32000, [6000, 6000, 6000, 6000, 6000, 2000]],
    [6000, [6000]],
    [2, [2]],
  ])('%i bytes go as chunks of %j', (length, sizes) => {
    const bytes = new Uint8Array(length).map((_, i) => i % 251);
    const chunks = pcmChunks(bytes);
    expect(chunks.map((c) => c.length)).toEqual(sizes);
    expect(chunks.flatMap((c) => [...c])).toEqual([...bytes]);
  });
});

class FakeSimliClient implements SimliClientLike {
  readonly listeners = new Map<SimliEvent, Set<(detail?: unknown) => void>>();
  readonly calls: string[] = [];
  readonly sent: Uint8Array[] = [];
  readonly listened: MediaStreamTrack[] = [];
  readonly starting = deferred<void>();
  stopCalls = 0;

  constructor(readonly init: SimliClientInit) {}

  on(event: SimliEvent, listener: (detail?: unknown) => void): void {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(listener);
  }
  off(event: SimliEvent, listener: (detail?: unknown) => void): void {
    this.listeners.get(event)?.delete(listener);
  }
  start(): Promise<void> {
    return this.starting.promise;
  }
  async stop(): Promise<void> {
    this.stopCalls += 1;
  }
  listenToMediastreamTrack(track: MediaStreamTrack): void {
    this.listened.push(track);
  }
  ClearBuffer(): void {
    this.calls.push('clear');
  }
  sendAudioData(bytes: Uint8Array): void {
    this.calls.push(`send ${bytes.length}`);
    this.sent.push(bytes);
  }
  emit(event: SimliEvent, detail?: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(detail);
  }
  /** What the vendor client does once media arrives: plays it into the elements it was given. */
  play(): void {
    (this.init.videoEl as unknown as FakeVideo).srcObject = new FakeStream([new FakeTrack('video', 'avatar-video')]);
    (this.init.audioEl as unknown as FakeVideo).srcObject = new FakeStream([new FakeTrack('audio', 'avatar-audio')]);
  }
  get listenerCount(): number {
    return [...this.listeners.values()].reduce((sum, set) => sum + set.size, 0);
  }
}

/** Clip decoding whose clips say their duration in their bytes ("0.5"). */
function fakeDecoding(sample = 0.25) {
  const log = { closed: 0, rendered: [] as number[][] };
  const decoding: ClipDecoding = {
    createAudioContext: () => ({
      decodeAudioData: async (data: ArrayBuffer) => {
        const duration = Number(new TextDecoder().decode(data));
        if (!Number.isFinite(duration)) throw new DOMException('Unable to decode audio data', 'EncodingError');
        return { duration } as AudioBuffer;
      },
      close: async () => void (log.closed += 1),
    }),
    createOfflineContext: (channels, frames, rate) => {
      log.rendered.push([channels, frames, rate]);
      const source = { buffer: null, connect: () => {}, start: () => {} };
      return {
        destination: {},
        createBufferSource: () => source,
        startRendering: async () => ({ getChannelData: () => new Float32Array(frames).fill(sample) }),
      } as unknown as OfflineAudioContext;
    },
  };
  return { decoding, log };
}

const VPS = 'http://127.0.0.1:8787';
const TOKEN = `POST ${VPS}/api/simli/token`;

function harness(routes: Parameters<typeof routedFetch>[0] = {}) {
  const clock = new FakeClock();
  const clients: FakeSimliClient[] = [];
  const videos: FakeVideo[] = [];
  const unloadEvents = new FakeUnloadEvents();
  const { decoding, log } = fakeDecoding();
  const { fetch, calls } = routedFetch({
    [TOKEN]: { json: { sessionToken: 'sess-tok', iceServers: [{ urls: 'turn:t.example' }] } },
    'GET data:audio/*': () => Promise.resolve(new Response('0.5')),
    'GET blob:one-second': () => Promise.resolve(new Response('1')),
    'GET blob:broken': () => Promise.resolve(new Response('not audio')),
    ...routes,
  });
  let loads = 0;
  const engine = new SimliAvatarEngine({
    fetch,
    loadClient: async () => {
      loads += 1;
      return (init) => {
        const client = new FakeSimliClient(init);
        clients.push(client);
        return client;
      };
    },
    createVideo: () => {
      const video = new FakeVideo();
      videos.push(video);
      return video as unknown as HTMLVideoElement;
    },
    createAudio: () => new FakeVideo() as unknown as HTMLAudioElement,
    createStream: (tracks) => new FakeStream(tracks as unknown as FakeTrack[]) as unknown as MediaStream,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    unloadEvents,
    clipDecoding: decoding,
  });
  const camera = cameraStream();
  const reports = { statuses: [] as string[], errors: [] as string[], streams: [] as FakeStream[] };
  const connect = (overrides: Partial<SimliConnectOptions> = {}) =>
    engine.connect({
      vpsUrl: VPS + '/',
      authToken: 'tok',
      localStream: camera.stream,
      listenToMic: true,
      onRemoteStream: (stream) => reports.streams.push(stream as unknown as FakeStream),
      onStatus: (status) => reports.statuses.push(status),
      onError: (message) => reports.errors.push(message),
      ...overrides,
    });
  /** Connects with the avatar's media already playing when the session starts. */
  const live = async (overrides: Partial<SimliConnectOptions> = {}) => {
    const pending = connect(overrides);
    await flush();
    clients[0].play();
    clients[0].emit('start');
    clients[0].starting.resolve();
    await pending;
    return clients[0];
  };
  return {
    engine,
    clock,
    clients,
    videos,
    unloadEvents,
    log,
    calls,
    camera,
    reports,
    connect,
    live,
    loads: () => loads,
  };
}

describe('starting a Simli session', () => {
  it('asks for a token with an empty body, builds the client with its ICE servers, and goes live', async () => {
    const h = harness();
    const client = await h.live();
    expect(h.calls[0]).toMatchObject({
      url: `${VPS}/api/simli/token`,
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' },
      body: '{}',
    });
    expect(client.init).toMatchObject({ sessionToken: 'sess-tok', iceServers: [{ urls: 'turn:t.example' }] });
    expect(client.init.videoEl).toBe(h.videos[0]);
    expect(h.reports.statuses).toEqual(['connecting', 'live', 'live']);
    expect(h.reports.streams.map((s) => s.tracks.map((t) => t.id))).toEqual([['avatar-video', 'avatar-audio']]);
    expect(h.engine.isConnected()).toBe(true);
    expect([h.unloadEvents.count('beforeunload'), h.unloadEvents.count('pagehide')]).toEqual([1, 1]);
  });

  it('sends a given face id, and no ICE servers when the reply has none', async () => {
    const h = harness({ [TOKEN]: { json: { sessionToken: 's' } } });
    await h.live({ faceId: 'face-7' });
    expect(h.calls[0].body).toBe('{"faceId":"face-7"}');
    expect(h.clients[0].init.iceServers).toBeNull();
  });

  it.each([
    ['a success without sessionToken', { json: { ok: true } }, 'Failed to authorize Simli 30fps session (200)'],
    ['a success without sessionToken but an error', { json: { error: 'Face not found' } }, 'Face not found'],
    ['a refusal', { status: 429, text: 'slow down' }, 'Failed to authorize Simli 30fps session (429)'],
  ])('fails on %s, without loading the client', async (_, reply, message) => {
    const h = harness({ [TOKEN]: reply });
    await expect(h.connect()).rejects.toThrow(message);
    expect(h.loads()).toBe(0);
  });

  it.each([
    [
      'an unreachable service',
      'Too Many Retry Attempts',
      "Could not reach Simli's realtime service: Too Many Retry Attempts",
    ],
    ['a refusal', 'ERROR: Invalid session token', 'ERROR: Invalid session token'],
  ])('fails with the client’s own failure (%s) and leaves nothing behind', async (_, failure, message) => {
    const h = harness();
    const pending = h.connect();
    await flush();
    h.clients[0].starting.reject(failure);
    // The whole message, so that a refusal cannot pass with the unreachable prefix added.
    await expect(pending).rejects.toThrow(new Error(message));
    expect(h.clients[0].stopCalls).toBe(1);
    expect(h.clients[0].listenerCount).toBe(0);
    expect(h.unloadEvents.count('pagehide')).toBe(0);
    expect(h.engine.isConnected()).toBe(false);
  });

  it('tells within 10 s, in words, that Simli cannot be reached, and leaves nothing behind', async () => {
    const h = harness();
    const pending = h.connect();
    await flush();
    h.clock.advance(9_999);
    await flush();
    expect(h.engine.isConnected()).toBe(false);
    h.clock.advance(1);
    await expect(pending).rejects.toThrow("Could not reach Simli's realtime service: no answer within 10 s.");
    expect(h.clients[0].stopCalls).toBe(1);
    expect(h.clock.timers.size).toBe(0);
  });

  it('loads the client once for many sessions', async () => {
    const h = harness();
    await h.live();
    await h.engine.disconnect();
    const pending = h.connect();
    await flush();
    h.clients[1].starting.resolve();
    h.clients[1].play();
    await flush();
    h.clock.advance(150);
    await pending;
    expect(h.loads()).toBe(1);
  });
});

describe('handing the avatar’s stream over', () => {
  it('retries every 150 ms after start until the video arrives', async () => {
    const h = harness();
    let done = false;
    const pending = h.connect().then(() => (done = true));
    await flush();
    h.clients[0].starting.resolve();
    await flush();
    h.clock.advance(300);
    await flush();
    expect(h.reports.streams).toHaveLength(0);
    h.clients[0].play();
    h.clock.advance(150);
    await pending;
    expect(done).toBe(true);
    expect(h.reports.streams).toHaveLength(1);
    expect(h.clock.timers.size).toBe(0);
  });

  it('gives up waiting after 20 attempts (about 3 s); a later "playing" still hands over', async () => {
    const h = harness();
    let done = false;
    void h.connect().then(() => (done = true));
    await flush();
    h.clients[0].starting.resolve();
    await flush();
    for (let i = 0; i < 19; i += 1) {
      h.clock.advance(150);
      await flush();
    }
    expect(done).toBe(false);
    h.clock.advance(150);
    await flush();
    expect(done).toBe(true);
    expect(h.reports.streams).toHaveLength(0);
    h.clients[0].play();
    h.videos[0].onplaying?.();
    expect(h.reports.streams).toHaveLength(1);
  });

  it('hands over once, however many signals arrive', async () => {
    const h = harness();
    await h.live();
    h.videos[0].onloadedmetadata?.();
    h.videos[0].onplaying?.();
    h.clients[0].emit('start');
    expect(h.reports.streams).toHaveLength(1);
  });

  it('loaded metadata starts the video’s playback', async () => {
    const h = harness();
    const pending = h.connect();
    await flush();
    h.clients[0].play();
    h.videos[0].onloadedmetadata?.();
    expect(h.videos[0].paused).toBe(false);
    expect(h.reports.streams).toHaveLength(1);
    h.clients[0].starting.resolve();
    await pending;
  });
});

describe('Simli events', () => {
  it.each([
    [true, ['mic']],
    [false, []],
  ])('with listenToMic %s the microphone given to the client is %j', async (listenToMic, ids) => {
    const h = harness();
    const client = await h.live({ listenToMic });
    expect(client.listened.map((t) => (t as unknown as FakeTrack).id)).toEqual(ids);
  });

  it.each([
    ['Session expired', 'Session expired'],
    ['', 'Simli 30fps stream error'],
    [{ code: 1 }, 'Simli 30fps stream error'],
  ])('an error event %j reports %j', async (detail, message) => {
    const h = harness();
    const client = await h.live();
    client.emit('error', detail);
    expect(h.reports.statuses.at(-1)).toBe('error');
    expect(h.reports.errors).toEqual([message]);
    expect(h.engine.isConnected()).toBe(false);
  });

  it('after "stop" the engine is idle and spoken clips are ignored', async () => {
    const h = harness();
    const client = await h.live();
    client.emit('stop');
    expect(h.reports.statuses.at(-1)).toBe('idle');
    await h.engine.speakAudioDataUrl('data:audio/wav;base64,AAAA');
    expect(client.calls).toEqual([]);
  });
});

describe('speaking a clip through the avatar', () => {
  it.each([
    ['data:audio/wav;base64,AAAA', [1, 8000, 16000], ['clear', 'send 6000', 'send 6000', 'send 4000']],
    ['blob:one-second', [1, 16000, 16000], ['clear', ...Array(5).fill('send 6000'), 'send 2000']],
  ])('%s: clears what was queued and sends 16 kHz PCM in 6000-byte chunks', async (url, render, calls) => {
    const h = harness();
    const client = await h.live();
    await h.engine.speakAudioDataUrl(url);
    expect(h.log.rendered).toEqual([render]);
    expect(h.log.closed).toBe(1);
    expect(client.calls).toEqual(calls);
    expect(new DataView(client.sent[0].buffer, client.sent[0].byteOffset).getInt16(0, true)).toBe(8192);
  });

  it('fails on a clip that does not decode, with its audio context closed', async () => {
    const h = harness();
    const client = await h.live();
    await expect(h.engine.speakAudioDataUrl('blob:broken')).rejects.toThrow('Unable to decode audio data');
    expect(h.log.closed).toBe(1);
    expect(client.calls).toEqual([]);
  });

  it('does nothing before connecting', async () => {
    const h = harness();
    await h.engine.speakAudioDataUrl('data:audio/wav;base64,AAAA');
    expect(h.calls).toEqual([]);
  });
});

describe('disconnecting from Simli', () => {
  it('stops and detaches the client and lets go of both elements', async () => {
    const h = harness();
    const client = await h.live();
    await h.engine.disconnect();
    expect(client.stopCalls).toBe(1);
    expect(client.listenerCount).toBe(0);
    expect(h.videos[0].srcObject).toBeNull();
    expect(h.unloadEvents.count('beforeunload')).toBe(0);
    expect(h.engine.isConnected()).toBe(false);
    client.emit('error', 'late');
    expect(h.reports.errors).toEqual([]);
  });

  it('a connect torn down while the token is requested rejects and makes no client', async () => {
    const h = harness({ [TOKEN]: () => new Promise<Response>(() => {}) });
    const pending = h.connect();
    await flush();
    await h.engine.disconnect();
    await expect(pending).rejects.toThrow('Connection cancelled.');
    expect(h.clients).toEqual([]);
    expect(h.loads()).toBe(0);
  });

  it.each(['while the client starts', 'while waiting for the hand-over'])(
    'a connect torn down %s rejects and leaves no client, timer or element',
    async (stage) => {
      const h = harness();
      const pending = h.connect();
      await flush();
      if (stage !== 'while the client starts') {
        h.clients[0].starting.resolve();
        await flush();
        expect(h.clock.timers.size).toBe(1);
      }
      await h.engine.disconnect();
      await expect(pending).rejects.toThrow('Connection cancelled.');
      expect(h.clients[0].stopCalls).toBe(1);
      expect(h.clock.timers.size).toBe(0);
      expect(h.videos[0].srcObject).toBeNull();
      expect(h.engine.client).toBeNull();
    },
  );

  it('a stop that never finishes holds up neither the disconnect nor the next session', async () => {
    const h = harness();
    const client = await h.live();
    client.stop = () => new Promise<void>(() => {});
    await h.engine.disconnect();
    const next = h.connect();
    await flush();
    h.clients[1].play();
    h.clients[1].starting.resolve();
    await expect(next).resolves.toBeUndefined();
  });

  it('the window closing ends the session', async () => {
    const h = harness();
    const client = await h.live();
    h.unloadEvents.dispatch('pagehide');
    await flush();
    expect(client.stopCalls).toBe(1);
  });
});

describe('the vendor client behind its port', () => {
  /* eslint-disable @typescript-eslint/only-throw-error -- the vendor client throws plain strings; so does its fake */
  class Vendor {
    static made: unknown[][] = [];
    audioContext = { state: 'running', closed: 0, close: async () => void (this.audioContext.closed += 1) };
    constructor(...args: unknown[]) {
      Vendor.made.push(args);
      if (args[0] === 'bad') throw 'Invalid Simli WS URL';
    }
    on() {}
    off() {
      throw 'Event Not Regsitered';
    }
    async start() {
      throw 'CONNECTION TIMED OUT';
    }
    async stop() {}
    listenToMediastreamTrack() {}
    ClearBuffer = () => {};
    sendAudioData() {
      throw 'WebSocket is not open';
    }
  }
  /* eslint-enable @typescript-eslint/only-throw-error */
  const video = {} as HTMLVideoElement;
  const audio = {} as HTMLAudioElement;
  const make = adaptSimliClient(Vendor, 2);

  it('maps our options onto the positional constructor: log level "error", LiveKit transport', () => {
    make({ sessionToken: 't', videoEl: video, audioEl: audio, iceServers: null });
    expect(Vendor.made.at(-1)).toEqual(['t', video, audio, null, 2, 'livekit']);
  });

  it('turns its thrown strings into errors', async () => {
    expect(() => make({ sessionToken: 'bad', videoEl: video, audioEl: audio, iceServers: null })).toThrow(
      new Error('Invalid Simli WS URL'),
    );
    const client = make({ sessionToken: 't', videoEl: video, audioEl: audio, iceServers: null });
    expect(() => client.sendAudioData(new Uint8Array(2))).toThrow(new Error('WebSocket is not open'));
    expect(() => client.off('start', () => {})).toThrow(Error);
    await expect(client.start()).rejects.toThrow(new Error('CONNECTION TIMED OUT'));
  });

  it('closes the audio context the client leaves open', async () => {
    const client = make({ sessionToken: 't', videoEl: video, audioEl: audio, iceServers: null });
    await client.stop();
    const vendor = (client as unknown as { client: Vendor }).client;
    expect(vendor.audioContext.closed).toBe(1);
  });
});
