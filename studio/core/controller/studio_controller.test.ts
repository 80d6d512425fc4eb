import { describe, expect, it, vi } from 'vitest';
import type { FetchPort } from '../backend/backend_access';
import { NO_PROVIDERS } from '../backend/provider_availability';
import { LOOK_EFFECTS } from '../catalogues/effects';
import { memoryStore } from '../settings/key_value_store';
import { DEFAULT_SETTINGS, SETTINGS_KEY } from '../settings/studio_settings';
import { UPLOADED_AVATARS_KEY } from '../settings/uploaded_avatars';
import { fakeDevice, fakeKeyTarget, fakeMediaDevices } from './controller.fakes';
import type { EngineSlots } from './engine_slots';
import { studioForTest, type StudioForTestOptions } from './studio.fakes';

function sessionReply(body: unknown, status = 200): FetchPort {
  return async () => new Response(JSON.stringify(body), { status });
}

const offline: FetchPort = async () => {
  throw new TypeError('Failed to fetch');
};

function setup(options: StudioForTestOptions = {}) {
  const keys = fakeKeyTarget();
  const studio = studioForTest({ fetch: offline, keyTarget: keys.target, ...options });
  return { ...studio, keys, storage: (options.storage as ReturnType<typeof memoryStore>) ?? studio.storage };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** An event target whose listeners the test calls with plain event records. */
function eventTarget() {
  const byType = new Map<string, Set<(event: unknown) => void>>();
  const of = (type: string) => byType.get(type) ?? byType.set(type, new Set()).get(type)!;
  return {
    target: {
      addEventListener: (type: string, listener: unknown) => void of(type).add(listener as (event: unknown) => void),
      removeEventListener: (type: string, listener: unknown) =>
        void of(type).delete(listener as (event: unknown) => void),
    },
    dispatch: (type: string, event: unknown) => of(type).forEach((listener) => listener(event)),
    listeners: (type: string) => of(type).size,
  };
}

describe('start state', () => {
  it.each([
    ['accessToken', ''],
    ['availability', NO_PROVIDERS],
    ['workspaceMode', 'live-cam'],
    ['engineMode', 'demo'],
    ['gpuMode', 'liveportrait'],
    ['inspectorTab', 'avatar'],
    ['viewMode', 'ai'],
    ['inspectorOpen', true],
    ['settingsOpen', false],
    ['obsMode', false],
    ['rawStream', null],
    ['aiStream', null],
    ['micEnabled', true],
    ['camEnabled', true],
    ['mirror', true],
    ['cameras', []],
    ['cameraId', ''],
    ['backgroundEnabled', false],
    ['sceneCategory', 'office'],
    ['sceneId', 'bg-exec-office'],
    ['customBackground', null],
    ['telemetry', { fps: 0, latencyMs: 0, resolution: '1280x720', state: 'idle' }],
    ['activeAvatarId', null],
    ['personaId', 'demo-anchor'],
    ['effectId', 'fx-none'],
    ['prompt', 'Natural everyday real webcam portrait of an American man in a dark grey t-shirt'],
    ['sourceLanguage', 'English'],
    ['targetLanguage', 'English'],
    ['speakResult', true],
    ['translationHistory', []],
    ['voiceMode', 'elevenlabs'],
    ['voiceSample', null],
    ['micLevels', Array(16).fill(0.08)],
    ['explicitVoice', null],
    ['roomCode', 'NUVO84'],
    ['roomStatus', 'disconnected'],
    ['roomDetail', ''],
    ['recording', false],
    ['recordSeconds', 0],
    ['toasts', []],
  ])('%s starts as %j', (field, value) => {
    const { controller } = setup();
    expect(controller.state[field as keyof typeof controller.state]).toEqual(value);
  });

  it('starts with Sarah as the regional voice and the stored preferences and portraits', () => {
    const storage = memoryStore({
      [SETTINGS_KEY]: '{"decartModel":"lucy-pro"}',
      [UPLOADED_AVATARS_KEY]: '[{"id":"av-1","name":"me.png","dataUrl":"data:image/png;base64,AA"}]',
    });
    const { controller } = setup({ storage });
    expect(controller.state.regionalVoice.id).toBe('rv-us-f');
    expect(controller.state.settings).toEqual({ ...DEFAULT_SETTINGS, decartModel: 'lucy-pro' });
    expect(controller.state.uploadedAvatars.map((avatar) => avatar.id)).toEqual(['av-1']);
  });
});

describe('notifications', () => {
  it('keeps the newest three: a fourth removes the oldest', () => {
    const { controller } = setup();
    controller.notify('one');
    controller.notify('two', 'success');
    controller.notify('three', 'error');
    controller.notify('four');
    expect(controller.state.toasts.map((toast) => [toast.text, toast.tone])).toEqual([
      ['two', 'success'],
      ['three', 'error'],
      ['four', 'info'],
    ]);
  });

  it('removes each toast 3400 ms after its own arrival', () => {
    const { controller, clock } = setup();
    const texts = () => controller.state.toasts.map((toast) => toast.text);
    controller.notify('one');
    clock.advance(1000);
    controller.notify('two');
    clock.advance(1000);
    controller.notify('three');
    const timeline = [
      [1399, ['one', 'two', 'three']],
      [1, ['two', 'three']],
      [999, ['two', 'three']],
      [1, ['three']],
      [1000, []],
    ] as const;
    for (const [ms, expected] of timeline) {
      clock.advance(ms);
      expect(texts()).toEqual(expected);
    }
    expect(clock.pendingCount()).toBe(0);
  });

  it('drops the timer of a pushed-out toast', () => {
    const { controller, clock } = setup();
    for (const text of ['a', 'b', 'c', 'd', 'e']) controller.notify(text);
    expect(clock.pendingCount()).toBe(3);
    clock.advance(3400);
    expect(controller.state.toasts).toEqual([]);
  });

  it('gives each toast an id of the time and a random number', () => {
    const { controller, clock } = setup();
    controller.notify('hello');
    expect(controller.state.toasts[0].id).toBe(`${clock.now()}-500000000`);
  });
});

describe('keyboard', () => {
  const textField = { tagName: 'INPUT', type: 'text' };
  const checkbox = { tagName: 'INPUT', type: 'checkbox' };
  const button = { tagName: 'BUTTON' };

  it.each([
    ['f on the page', 'f', {}, 'live-cam', true, true],
    ['F on a button', 'F', { target: button }, 'live-cam', true, true],
    ['F on a checkbox', 'F', { target: checkbox }, 'live-cam', true, true],
    ['F in the room-code field', 'F', { target: textField }, 'live-cam', false, false],
    ['F in a text area', 'f', { target: { tagName: 'TEXTAREA' } }, 'live-cam', false, false],
    ['F in a drop-down', 'f', { target: { tagName: 'SELECT' } }, 'live-cam', false, false],
    ['Control+F', 'f', { ctrlKey: true }, 'live-cam', false, false],
    ['Meta+F', 'f', { metaKey: true }, 'live-cam', false, false],
    ['Alt+F', 'f', { altKey: true }, 'live-cam', false, false],
    ['F in the talking-video workspace', 'f', {}, 'talking-video', false, false],
  ] as const)('%s toggles the focus view: %s', (_case, key, init, workspace, toggles, prevented) => {
    const { controller, keys } = setup();
    controller.start();
    controller.setWorkspaceMode(workspace);
    const event = keys.press(key, init);
    expect(controller.state.obsMode).toBe(toggles);
    expect(event.defaultPrevented).toBe(prevented);
    if (toggles) {
      keys.press(key, init);
      expect(controller.state.obsMode).toBe(false);
    }
  });

  it('leaves the focus view and closes the settings drawer on Escape', () => {
    const { controller, keys } = setup();
    controller.start();
    controller.setFocusView(true);
    controller.openSettings();
    keys.press('Escape', { target: textField });
    expect(controller.state).toMatchObject({ obsMode: false, settingsOpen: false });
  });

  it.each([
    ['1', {}, 'fx-cyberpunk', true],
    ['6', {}, 'fx-holo', true],
    ['0', {}, 'fx-none', true],
    ['7', {}, 'fx-anime', false],
    ['9', {}, 'fx-anime', false],
    ['a', {}, 'fx-anime', false],
    ['3', { ctrlKey: true }, 'fx-anime', false],
    ['3', { metaKey: true }, 'fx-anime', false],
  ])('Alt+%s %j selects %s', (key, extra, effectId, prevented) => {
    const { controller, keys } = setup();
    controller.start();
    void controller.selectEffect(LOOK_EFFECTS[2]);
    const event = keys.press(key, { altKey: true, ...extra });
    expect(controller.state.effectId).toBe(effectId);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it('announces an effect chosen by key', () => {
    const { controller, keys } = setup();
    controller.start();
    keys.press('4', { altKey: true, target: textField });
    expect(controller.state.toasts.at(-1)).toMatchObject({ text: 'Effect selected: Cinema Noir', tone: 'info' });
  });
});

describe('session and preferences', () => {
  it('switches to the cloud engine mode when the session offers fal', async () => {
    const fetch = vi.fn(sessionReply({ accessToken: 'tok', providers: { fal: true } }));
    const { controller } = setup({ fetch });
    controller.start();
    await flush();
    expect(fetch.mock.calls[0][0]).toBe('http://127.0.0.1:8787/api/session');
    expect(controller.state).toMatchObject({ accessToken: 'tok', engineMode: 'decart' });
    expect(controller.state.availability.fal).toBe(true);
  });

  it.each([
    ['the server is unreachable', offline],
    ['the reply is a failure', sessionReply({ accessToken: 'tok', providers: { fal: true } }, 500)],
    ['only voice services are offered', sessionReply({ accessToken: 'tok', providers: { elevenlabs: true } })],
  ])('stays in demo mode when %s', async (_case, fetch) => {
    const { controller } = setup({ fetch });
    controller.start();
    await flush();
    expect(controller.state.engineMode).toBe('demo');
  });

  it('keeps a user choice of demo mode when the same availability arrives again', async () => {
    const { controller } = setup({ fetch: sessionReply({ accessToken: 'tok', providers: { simli: true } }) });
    await controller.bootstrapSession();
    controller.setEngineMode('demo');
    await controller.bootstrapSession();
    expect(controller.state.engineMode).toBe('demo');
  });

  it('saves preferences, says so and asks the new address for a session', async () => {
    const fetch = vi.fn<FetchPort>(offline);
    const { controller, storage } = setup({ fetch });
    controller.saveSettings({ ...controller.state.settings, vpsUrl: 'http://127.0.0.1:9999/' });
    await flush();
    expect(JSON.parse(storage.values.get(SETTINGS_KEY)!).vpsUrl).toBe('http://127.0.0.1:9999/');
    expect(controller.state.toasts.at(-1)).toMatchObject({ text: 'Preferences saved', tone: 'success' });
    expect(fetch.mock.calls.at(-1)?.[0]).toBe('http://127.0.0.1:9999/api/session');
  });

  describe('in the desktop host, a studio server address the user must allow', () => {
    const REMOTE = 'https://studio.example';
    it.each([
      [
        'the user declines it',
        { admitted: false, reload: false },
        [
          `Preferences saved, but the window will not connect to ${REMOTE}: you did not allow that studio server.`,
          'error',
        ],
        0,
      ],
      [
        'the user allows it (the host loads the studio again)',
        { admitted: true, reload: true },
        ['Preferences saved', 'success'],
        0,
      ],
      ['it needs no question (loopback)', { admitted: true, reload: false }, ['Preferences saved', 'success'], 1],
    ] as const)('when %s', async (_case, answer, toast, lookups) => {
      const fetch = vi.fn<FetchPort>(offline);
      const confirmStudioAddress = vi.fn(async () => answer);
      const { controller, storage } = setup({ fetch, confirmStudioAddress });
      controller.saveSettings({ ...controller.state.settings, vpsUrl: REMOTE });
      await flush();
      expect(confirmStudioAddress).toHaveBeenCalledWith(REMOTE);
      expect(JSON.parse(storage.values.get(SETTINGS_KEY)!).vpsUrl).toBe(REMOTE);
      const last = controller.state.toasts.at(-1)!;
      expect([last.text, last.tone]).toEqual(toast);
      expect(fetch).toHaveBeenCalledTimes(lookups);
    });

    it('says what the host refused about the address', async () => {
      const confirmStudioAddress = vi.fn(async () => {
        throw new Error('ftp://x is not an http or https address the window can connect to.');
      });
      const { controller } = setup({ confirmStudioAddress });
      controller.saveSettings({ ...controller.state.settings, vpsUrl: 'ftp://x' });
      await flush();
      expect(controller.state.toasts.at(-1)).toMatchObject({
        text: 'Preferences saved, but ftp://x is not an http or https address the window can connect to.',
        tone: 'error',
      });
    });
  });

  it('tells once per address what the window refused to connect to, and nothing about other refusals', () => {
    const events = eventTarget();
    const { controller } = setup({ policyEvents: events.target });
    controller.start();
    const refuse = (detail: object) => events.dispatch('securitypolicyviolation', detail);
    refuse({ effectiveDirective: 'connect-src', blockedURI: 'https://studio.example/api/session' });
    refuse({ effectiveDirective: 'connect-src', blockedURI: 'https://studio.example/api/personalive/session' });
    refuse({ effectiveDirective: 'img-src', blockedURI: 'https://pictures.example/a.png' });
    refuse({ effectiveDirective: 'connect-src', blockedURI: 'wss://pod.example:8443/ws/stream' });
    expect(controller.state.toasts.map((toast) => [toast.text, toast.tone])).toEqual([
      [
        'The window refused to connect to https://studio.example: it only connects to this computer, your vendors and the studio servers you allowed. Save that address in Settings to be asked.',
        'error',
      ],
      [
        'The window refused to connect to wss://pod.example:8443: it only connects to this computer, your vendors and the studio servers you allowed. Save that address in Settings to be asked.',
        'error',
      ],
    ]);
    controller.teardown();
    expect(events.listeners('securitypolicyviolation')).toBe(0);
  });

  it('ignores a session reply overtaken by a newer request', async () => {
    const replies: ((response: Response) => void)[] = [];
    const fetch: FetchPort = () => new Promise((resolve) => replies.push(resolve));
    const { controller } = setup({ fetch });
    const first = controller.bootstrapSession();
    const second = controller.bootstrapSession();
    replies[1](new Response('{"accessToken":"new","providers":{}}'));
    await second;
    replies[0](new Response('{"accessToken":"old","providers":{"decart":true}}'));
    await first;
    expect(controller.state).toMatchObject({ accessToken: 'new', engineMode: 'demo' });
  });
});

describe('devices', () => {
  const devices = [
    fakeDevice('videoinput', 'cam-1', 'Fake camera'),
    fakeDevice('audioinput', 'default', 'Default'),
    fakeDevice('audioinput', 'mic-2', 'USB mic'),
    fakeDevice('audiooutput', 'default', 'Speakers'),
  ];

  it('splits the device list by kind at start', async () => {
    const media = fakeMediaDevices(devices, async () => ({}) as MediaStream);
    const { controller } = setup({ mediaDevices: media.port });
    controller.start();
    await flush();
    expect(controller.state.cameras).toEqual([{ deviceId: 'cam-1', label: 'Fake camera' }]);
    expect(controller.state.microphones.map((device) => device.deviceId)).toEqual(['default', 'mic-2']);
    expect(controller.state.speakers).toEqual([{ deviceId: 'default', label: 'Speakers' }]);
  });

  it.each([
    [false, '', '', { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } }, {}],
    [
      true,
      'cam-1',
      'mic-2',
      { deviceId: { exact: 'cam-1' }, width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60 } },
      { deviceId: { exact: 'mic-2' } },
    ],
  ])('requests the camera (GPU worker %s, camera %j, mic %j)', async (personalive, camera, mic, video, audio) => {
    const stream = { id: 'stream' } as MediaStream;
    const media = fakeMediaDevices(devices, async () => stream);
    const { controller } = setup({ mediaDevices: media.port });
    controller.applySession({ accessToken: '', providers: { ...NO_PROVIDERS, personalive } });
    controller.selectCamera(camera);
    controller.selectMic(mic);
    await expect(controller.acquireCamera()).resolves.toBe(stream);
    expect(media.constraints).toEqual([
      { video, audio: { ...audio, echoCancellation: true, noiseSuppression: true, autoGainControl: true } },
    ]);
    await flush();
    expect(media.enumerations()).toBe(1);
  });

  it('yields no stream and keeps empty lists without a camera facility or when refused', async () => {
    const { controller } = setup({ mediaDevices: null });
    controller.start();
    await expect(controller.acquireCamera()).resolves.toBeNull();
    expect(controller.state.cameras).toEqual([]);

    const refusing = fakeMediaDevices([], () => Promise.reject(new DOMException('denied', 'NotAllowedError')));
    const other = setup({ mediaDevices: refusing.port }).controller;
    await expect(other.acquireCamera()).resolves.toBeNull();
    await flush();
    expect(refusing.enumerations()).toBe(0);
  });

  it('ignores a failing enumeration', async () => {
    const media = fakeMediaDevices([], async () => ({}) as MediaStream);
    media.port.enumerateDevices = () => Promise.reject(new Error('nope'));
    const { controller } = setup({ mediaDevices: media.port });
    await expect(controller.enumerateDevices()).resolves.toBeUndefined();
    expect(controller.state.microphones).toEqual([]);
  });
});

describe('recording counter', () => {
  it('counts seconds while recording and resets when stopped', () => {
    const { controller, clock } = setup();
    controller.setRecording(true);
    clock.advance(3500);
    expect(controller.state.recordSeconds).toBe(3);
    controller.setRecording(false);
    expect(controller.state).toMatchObject({ recording: false, recordSeconds: 0 });
    clock.advance(5000);
    expect(controller.state.recordSeconds).toBe(0);
  });
});

describe('teardown', () => {
  it('releases every engine and capture even when one of them fails', () => {
    const released: string[] = [];
    const slot = (name: string, method: string, fails = false) => ({
      [method]: () => {
        released.push(name);
        if (fails) throw new Error('already gone');
        return name === 'fal' ? Promise.reject(new Error('late')) : undefined;
      },
    });
    const engines = {
      gpuServer: slot('gpu', 'disconnect', true),
      frameRelay: slot('relay', 'disconnect'),
      simli: slot('simli', 'disconnect'),
      fal: slot('fal', 'disconnect'),
      decart: slot('decart', 'disconnect'),
      micMeter: slot('meter', 'stop'),
      peerRoom: slot('room', 'leave'),
      dictation: slot('dictation', 'stop'),
      phraseCapture: slot('phrases', 'stop'),
    } as unknown as Partial<EngineSlots>;
    const demo = { stop: () => released.push('demo') };
    const { controller, keys, clock } = setup({ engines, createDemoEngine: () => demo as never });
    controller.start();
    controller.demoPreview();
    controller.notify('bye');
    controller.setRecording(true);
    controller.teardown();
    controller.teardown();
    expect(released).toEqual([
      'gpu',
      'relay',
      'simli',
      'fal',
      'decart',
      'demo',
      'meter',
      'room',
      'dictation',
      'phrases',
    ]);
    expect(keys.listenerCount()).toBe(0);
    expect(clock.pendingCount()).toBe(0);
  });
});
