import { describe, expect, it } from 'vitest';
import { NO_PROVIDERS, type ProviderAvailability } from '../backend/provider_availability';
import { LOOK_EFFECTS } from '../catalogues/effects';
import { PERSONAS } from '../catalogues/personas';
import { sceneById } from '../catalogues/scenes';
import { chooseCloudRoad, type CloudRoad } from './cloud_roads';
import {
  cameraStream,
  fakeDemo,
  fakeStream,
  fakeTrack,
  liveSetup,
  settle,
  type FakeDemo,
  type FakeTrack,
} from './live.fakes';
import { RESTING_MIC_LEVELS } from './studio_state';

const providers = (flags: Partial<ProviderAvailability>) => ({ ...NO_PROVIDERS, ...flags });

describe('stop all', () => {
  it('ends everything in its fixed order and still saves a running recording', async () => {
    const { controller, log, saved, clock } = liveSetup();
    await controller.goLive();
    controller.toggleRecording();
    controller.store.update({ voiceRunning: true, voiceBusy: true, interimText: 'hel', micLevels: [0.5] });
    log.length = 0;
    controller.stopAll();
    expect(log).toEqual([
      'recorder.stop',
      'dictation.stop',
      'phraseCapture.stop',
      'voice.cancel',
      'gpuServer.disconnect',
      'frameRelay.disconnect',
      'simli.disconnect',
      'fal.disconnect',
      'decart.disconnect',
      'demo.stop',
      'micMeter.stop',
      'track.stop camera-video',
      'track.stop camera-audio',
    ]);
    expect(controller.state).toMatchObject({
      recording: false,
      recordSeconds: 0,
      voiceRunning: false,
      voiceBusy: false,
      interimText: '',
      translationHistory: [],
      micLevels: RESTING_MIC_LEVELS,
      rawStream: null,
      aiStream: null,
      telemetry: { fps: 0, latencyMs: 0, resolution: '1280x720', state: 'idle' },
    });
    await settle();
    expect(saved.map((file) => file.name)).toEqual([`nuvora-recording-${clock.now()}.webm`]);
  });

  it('goes on past a capture and an engine that fail to stop, and still marks the voice off', async () => {
    const gone = () => {
      throw new Error('already gone');
    };
    const { controller, log } = liveSetup({ behaviour: { dictation: { stop: gone }, simli: { disconnect: gone } } });
    await controller.goLive();
    controller.store.update({ voiceRunning: true, voiceBusy: true });
    log.length = 0;
    controller.stopAll();
    expect(log).toEqual(
      expect.arrayContaining(['phraseCapture.stop', 'voice.cancel', 'decart.disconnect', 'demo.stop']),
    );
    expect(controller.state).toMatchObject({ voiceRunning: false, voiceBusy: false, rawStream: null });
  });

  it('keeps the resolution an engine reported', () => {
    const { controller } = liveSetup();
    controller.store.update({ telemetry: { fps: 16, latencyMs: 65, resolution: '832x480', state: 'live' } });
    controller.stopAll();
    expect(controller.state.telemetry).toEqual({ fps: 0, latencyMs: 0, resolution: '832x480', state: 'idle' });
  });
});

describe('go live on the demo road', () => {
  it('puts the styled camera on the stage with demo telemetry and its toast', async () => {
    const { controller, log, fakes, demo, lastToast } = liveSetup();
    const going = controller.goLive();
    expect(controller.state.telemetry.state).toBe('connecting');
    expect(log.slice(-1)).toEqual(['voice.unlock']);
    await going;
    const stage = demo();
    expect(stage.started).toEqual([controller.state.rawStream]);
    expect(controller.state.aiStream).toBe(stage.output);
    expect(controller.state.telemetry).toEqual({ fps: 30, latencyMs: 14, resolution: '1280x720', state: 'live' });
    expect(fakes.peerRoom.argsOf('replaceStream')).toEqual([[stage.output]]);
    expect(stage.look).toEqual({
      preset: 'Marcus',
      effect: 'fx-none',
      prompt: PERSONAS[0].prompt,
      avatar: '/personas/marcus.jpg',
      avatarSets: 1,
    });
    expect(lastToast()).toEqual(['Demo Preview live · Marcus', 'success']);
  });

  it.each([
    [
      'a studio server the user set',
      'https://studio.example',
      ['Could not reach your studio server at https://studio.example — running Demo Preview instead', 'info'],
    ],
    ['the default local server', 'http://127.0.0.1:8787', ['Demo Preview live · Marcus', 'success']],
  ])('announces Demo Preview as a fallback when %s did not answer', async (_case, vpsUrl, toast) => {
    const { controller, lastToast } = liveSetup();
    controller.saveSettings({ ...controller.state.settings, vpsUrl });
    await expect.poll(() => controller.state.backendUnreachable).toBe(vpsUrl);
    await controller.goLive();
    expect(controller.state.telemetry.state).toBe('live');
    expect(lastToast()).toEqual(toast);
  });

  it('reports the measured drawing rate with the fixed latency', async () => {
    const { controller, demo } = liveSetup();
    await controller.goLive();
    demo().onFps!(58);
    expect(controller.state.telemetry).toEqual({ fps: 58, latencyMs: 14, resolution: '1280x720', state: 'live' });
    controller.stopAll();
    demo().onFps!(12);
    expect(controller.state.telemetry.state).toBe('idle');
  });

  it.each([
    [true, true, ['dictation.start']],
    [false, true, []],
    [true, false, ['dictation.start']],
    [false, false, []],
  ])('mic %s, camera %s: track flags follow them and voice starts %j', async (mic, cam, voice) => {
    const { stream, tracks } = cameraStream();
    const { controller, log, fakes } = liveSetup({ camera: stream });
    if (!mic) controller.toggleMic();
    if (!cam) controller.toggleCam();
    await controller.goLive();
    expect(tracks.map((track) => [track.kind, track.enabled])).toEqual([
      ['video', cam],
      ['audio', mic],
    ]);
    expect(log.filter((entry) => entry === 'dictation.start')).toEqual(voice);
    const [[metered, onLevels]] = fakes.micMeter.argsOf('start') as [[MediaStream, (levels: number[]) => void]];
    expect(metered).toBe(stream);
    onLevels([0.3, 0.4]);
    expect(controller.state.micLevels).toEqual([0.3, 0.4]);
  });

  it.each([
    ['muted while live', true, false],
    ['off at Go Live, then unmuted', false, true],
  ] as const)('the mic %s governs the output copies of its tracks too', async (_, onAtGoLive, expected) => {
    const { stream } = cameraStream();
    // Like the renderer: the output carries clones of the microphone tracks, flags included.
    const demo = (log: string[]): FakeDemo => {
      const made = fakeDemo(log);
      const start = made.start;
      made.start = (input, onFps) => {
        start(input, onFps);
        const copies = (input?.getAudioTracks() ?? []).map((track) => {
          const copy = (track as unknown as FakeTrack).clone();
          copy.enabled = track.enabled;
          return copy;
        });
        made.output = fakeStream([fakeTrack('video', 'canvas'), ...copies], 'demo-output');
        return made.output;
      };
      return made;
    };
    const { controller } = liveSetup({ camera: stream, demo });
    if (!onAtGoLive) controller.toggleMic();
    await controller.goLive();
    controller.toggleMic();
    const { rawStream, aiStream } = controller.state;
    const audio = [...rawStream!.getAudioTracks(), ...aiStream!.getAudioTracks()];
    expect(audio.map((track) => track.enabled)).toEqual([expected, expected]);
    expect(controller.state.micEnabled).toBe(expected);
  });

  it('runs the synthetic stage with its info toast when the camera is refused', async () => {
    const { controller, demo, fakes, lastToast } = liveSetup({ camera: null });
    await controller.goLive();
    expect(demo().started).toEqual([null]);
    expect(controller.state).toMatchObject({ rawStream: null, aiStream: demo().output });
    expect(controller.state.telemetry.state).toBe('live');
    expect(fakes.micMeter.argsOf('start')).toEqual([]);
    expect(lastToast()).toEqual(['No webcam detected — running Synthetic Demo Stage', 'info']);
  });

  it('names the uploaded avatar and hands the renderer its picture without a persona', async () => {
    const { controller, demo, lastToast } = liveSetup();
    const avatar = {
      id: 'av-1',
      name: 'me.png',
      dataUrl: 'data:image/png;base64,AA',
      voiceGender: 'female',
      cartesiaVoiceId: '',
      elevenVoiceId: '',
      voiceLabel: '',
      voiceRegion: '',
    };
    controller.store.update({ uploadedAvatars: [avatar], activeAvatarId: 'av-1', effectId: 'fx-noir', prompt: '' });
    await controller.goLive();
    expect(demo().look).toMatchObject({
      preset: null,
      effect: 'fx-noir',
      avatar: avatar.dataUrl,
      prompt: LOOK_EFFECTS[4].promptAddon,
    });
    expect(lastToast()).toEqual(['Demo Preview live · me.png', 'success']);
  });

  it.each([
    [
      'a renderer that cannot get its canvas',
      () => {
        throw new Error('Could not initialize 2D canvas context for demo preview.');
      },
      'Could not initialize 2D canvas context for demo preview.',
    ],
    [
      'a renderer that fails without a message',
      () => {
        throw new Error('');
      },
      'Failed to start demo preview',
    ],
  ])('%s fails the session with an error toast', async (_case, demo, message) => {
    const { controller, lastToast } = liveSetup({ demo });
    await controller.goLive();
    expect(lastToast()).toEqual([message, 'error']);
    expect(controller.state.telemetry.state).toBe('error');
    expect(controller.state.aiStream).toBeNull();
  });

  it('makes the renderer once and reuses it for the next session', async () => {
    const { controller, demos } = liveSetup();
    await controller.goLive();
    await controller.goLive();
    expect(demos).toHaveLength(1);
    expect((demos[0] as FakeDemo).started).toHaveLength(2);
  });

  it("waits for the renderer's code, makes no renderer for a session stopped meanwhile, and reports a failed load", async () => {
    let loaded = false;
    let finish: (ok: boolean) => void = () => {};
    const made: FakeDemo[] = [];
    const { controller, log, toasts } = liveSetup({
      options: {
        createDemoEngine: () => (loaded ? made[made.push(fakeDemo(log)) - 1] : null),
        prepareDemoEngine: async () => {
          if (loaded) return;
          await new Promise<void>((resolve, reject) => {
            finish = (ok) => {
              loaded = ok;
              if (ok) resolve();
              else reject(new Error('chunk failed'));
            };
          });
        },
      },
    });
    // A failed load: the demo's failure, nothing made.
    let going = controller.goLive();
    await settle();
    expect(controller.state.telemetry.state).toBe('connecting');
    finish(false);
    await going;
    expect(made).toHaveLength(0);
    expect(toasts()).toContainEqual(['Failed to start demo preview', 'error']);
    // Stopped while loading: the load completes, but no renderer starts.
    going = controller.goLive();
    await settle();
    controller.stopAll();
    finish(true);
    await going;
    expect(made).toHaveLength(0);
    expect(controller.state.telemetry.state).toBe('idle');
    // Loaded: the next Go Live makes it and goes live.
    await controller.goLive();
    expect(made).toHaveLength(1);
    expect(controller.state.telemetry.state).toBe('live');
  });

  it('drops a camera that arrives after the session was stopped', async () => {
    const { stream, tracks } = cameraStream();
    let grant: (value: MediaStream) => void = () => {};
    const { controller, demos } = liveSetup({ camera: () => new Promise((resolve) => (grant = resolve)) });
    const going = controller.goLive();
    await settle();
    await controller.toggleLive();
    grant(stream);
    await going;
    expect(tracks.map((track) => track.readyState)).toEqual(['ended', 'ended']);
    expect(demos).toHaveLength(0);
    expect(controller.state).toMatchObject({ rawStream: null, telemetry: { state: 'idle' } });
  });
});

describe('the live toggle', () => {
  it.each(['live', 'connecting'])('stops a %s session with its toast', async (state) => {
    const { controller, lastToast } = liveSetup();
    controller.store.update({ telemetry: { ...controller.state.telemetry, state } });
    await controller.toggleLive();
    expect(controller.state.telemetry.state).toBe('idle');
    expect(lastToast()).toEqual(['Camera stream stopped', 'info']);
  });

  it.each(['idle', 'error'])('goes live from %s', async (state) => {
    const { controller } = liveSetup();
    controller.store.update({ telemetry: { ...controller.state.telemetry, state } });
    await controller.toggleLive();
    expect(controller.state.telemetry.state).toBe('live');
  });
});

describe('engine choice', () => {
  it.each<[Partial<ProviderAvailability>, boolean, CloudRoad]>([
    [{ personalive: true, simli: true, decart: true }, true, 'gpu-server'],
    [{ personalive: true }, false, 'gpu-server'],
    [{ simli: true, decart: true, fal: true }, false, 'simli'],
    [{ decart: true, fal: true }, false, 'camera-required'],
    [{ decart: true, fal: true }, true, 'decart'],
    [{ fal: true }, true, 'fal'],
    [{ elevenlabs: true, cartesia: true }, true, 'offline'],
  ])('%j with a camera %s takes the %s road', (flags, hasStream, road) => {
    expect(chooseCloudRoad(providers(flags), hasStream)).toBe(road);
  });

  it('stays on the demo road with every flag false', async () => {
    const { controller, fakes } = liveSetup();
    controller.applySession({ accessToken: 'tok', providers: providers({}) });
    await controller.goLive();
    expect(controller.state.engineMode).toBe('demo');
    expect(Object.values(fakes).flatMap((fake) => fake.argsOf('connect'))).toEqual([]);
    expect(controller.state.telemetry.state).toBe('live');
  });

  it.each([
    [
      { personalive: true },
      'Camera permission is required for your 1080p GPU WebRTC server. Switching to Demo Preview.',
    ],
    [{ decart: true }, 'Camera permission is required for Cloud HD Live. Switching to Demo Preview.'],
  ])('without a camera %j falls back to demo mode with nothing connected', async (flags, message) => {
    const { controller, fakes, lastToast } = liveSetup({ camera: null });
    controller.applySession({ accessToken: 'tok', providers: providers(flags) });
    expect(controller.state.engineMode).toBe('decart');
    await controller.goLive();
    expect(lastToast()).toEqual([message, 'error']);
    expect(controller.state).toMatchObject({ engineMode: 'demo', telemetry: { state: 'error' } });
    expect(Object.values(fakes).flatMap((fake) => fake.argsOf('connect'))).toEqual([]);
  });

  it.each([
    [{ personalive: true }, 'gpuServer'],
    [{ simli: true }, 'simli'],
    [{ decart: true }, 'decart'],
    [{ fal: true }, 'fal'],
  ] as const)('%j with no engine plugged in fails offline', async (flags, slot) => {
    const { controller, toasts } = liveSetup({ missing: [slot] });
    controller.applySession({ accessToken: 'tok', providers: providers(flags) });
    await controller.goLive();
    expect(toasts()).toContainEqual(['Live video engine is currently offline.', 'error']);
    expect(controller.state).toMatchObject({ rawStream: null, telemetry: { state: 'error' } });
  });
});

describe('cloud connections', () => {
  const gpu = { connect: () => ({ gpu: 'RTX 4090' }) };

  it('connects the GPU server with the session, mode and persona portrait', async () => {
    const { controller, fakes, lastToast } = liveSetup({ behaviour: { gpuServer: gpu } });
    controller.applySession({ accessToken: 'tok', providers: providers({ personalive: true }) });
    await controller.goLive();
    const [[options]] = fakes.gpuServer.argsOf('connect') as [[Record<string, unknown>]];
    expect(options).toMatchObject({
      vpsUrl: 'http://127.0.0.1:8787',
      authToken: 'tok',
      mode: 'liveportrait',
      avatarImageSource: 'http://127.0.0.1:4173/personas/marcus.jpg',
      localStream: controller.state.rawStream,
    });
    expect(lastToast()).toEqual(['1080p GPU WebRTC connected on RTX 4090 (Primary Face Lock active)', 'success']);
  });

  it('turns engine reports into the AI stream and telemetry, and ignores them once stopped', async () => {
    const { controller, fakes, lastToast } = liveSetup({ behaviour: { gpuServer: gpu } });
    controller.applySession({ accessToken: 'tok', providers: providers({ personalive: true }) });
    await controller.goLive();
    const [[report]] = fakes.gpuServer.argsOf('connect') as [[Record<string, (...args: unknown[]) => void>]];
    const remote = fakeStream([fakeTrack('video', 'remote')], 'remote');
    report.onRemoteStream(remote);
    expect(controller.state.aiStream).toBe(remote);
    expect(fakes.peerRoom.argsOf('replaceStream')).toEqual([[remote]]);
    expect(controller.state.telemetry).toEqual({ fps: 60, latencyMs: 35, resolution: '1920x1080', state: 'live' });
    report.onTelemetry(57, 41);
    expect(controller.state.telemetry).toEqual({ fps: 57, latencyMs: 41, resolution: '1920x1080', state: 'live' });
    report.onStatus('warming up');
    expect(controller.state.telemetry.state).toBe('warming up');
    report.onError('Worker lost the face');
    expect(lastToast()).toEqual(['Worker lost the face', 'error']);
    expect(controller.state.telemetry.state).toBe('error');
    controller.stopAll();
    report.onRemoteStream(remote);
    report.onError('late');
    expect(controller.state).toMatchObject({ aiStream: null, telemetry: { state: 'idle' } });
    expect(lastToast()).toEqual(['Worker lost the face', 'error']);
  });

  it.each([
    ['gpu-server', { personalive: true }, 'gpuServer', new Error('No GPU worker is free'), 'No GPU worker is free'],
    ['gpu-server', { personalive: true }, 'gpuServer', new Error(''), 'GPU WebRTC connection failed.'],
    ['simli', { simli: true }, 'simli', {}, 'Simli connection failed.'],
    ['decart', { decart: true }, 'decart', new Error('Invalid Decart model'), 'Invalid Decart model'],
    ['fal', { fal: true }, 'fal', null, 'Failed to connect to live cloud video.'],
  ] as const)('a failed %s connection stops all with its message', async (_road, flags, slot, error, message) => {
    const { controller, lastToast, fakes } = liveSetup({
      behaviour: { [slot]: { connect: () => Promise.reject(error) } },
    });
    controller.applySession({ accessToken: 'tok', providers: providers(flags) });
    await controller.goLive();
    expect(lastToast()).toEqual([message, 'error']);
    expect(controller.state).toMatchObject({ rawStream: null, telemetry: { state: 'error' } });
    expect(fakes.micMeter.argsOf('stop').length).toBeGreaterThanOrEqual(2);
  });

  it.each([
    ['decart', { decart: true }, "Could not reach Decart's realtime service: no answer within 10 s."],
    ['simli', { simli: true }, "Could not reach Simli's realtime service: Too Many Retry Attempts"],
  ] as const)('an unreachable %s ends on Demo Preview, announced as a fallback', async (slot, flags, why) => {
    const { controller, lastToast, demo, log } = liveSetup({
      behaviour: {
        decart: { resolveCredential: () => 'dk' },
        [slot]: { connect: () => Promise.reject(new Error(why)) },
      },
    });
    controller.applySession({ accessToken: 'tok', providers: providers(flags) });
    await controller.goLive();
    expect(lastToast()).toEqual([`${why.replace(/\.$/, '')} — running Demo Preview instead`, 'info']);
    const stage = demo();
    expect(stage.started).toEqual([controller.state.rawStream]);
    expect(controller.state.rawStream).not.toBeNull();
    expect(controller.state.aiStream).toBe(stage.output);
    expect(controller.state.telemetry).toMatchObject({ state: 'live' });
    expect(log).toContain(`${slot}.disconnect`);
    // The cloud engine stays chosen, so the next Go Live tries the vendor again.
    expect(controller.state.engineMode).toBe('decart');
  });

  it('connects Decart with the resolved credential, the effect prompt and the mirror flag', async () => {
    const { controller, fakes, lastToast } = liveSetup({
      behaviour: { decart: { resolveCredential: () => 'dk-live' } },
    });
    controller.applySession({ accessToken: 'tok', providers: providers({ decart: true }) });
    controller.store.update({ effectId: 'fx-cyberpunk' });
    await controller.goLive();
    expect(fakes.decart.argsOf('resolveCredential')).toEqual([['', true, 'http://127.0.0.1:8787', 'tok']]);
    const [[options]] = fakes.decart.argsOf('connect') as [[Record<string, unknown>]];
    expect(options).toMatchObject({
      apiKey: 'dk-live',
      modelId: controller.state.settings.decartModel,
      prompt: `${PERSONAS[0].prompt}, ${LOOK_EFFECTS[1].promptAddon}`,
      enhancePrompt: true,
      mirror: true,
      avatarImage: 'http://127.0.0.1:4173/personas/marcus.jpg',
    });
    expect(lastToast()).toEqual(['Nuvo Cloud HD Live connected', 'success']);
    const report = options as Record<string, (...args: unknown[]) => void>;
    const states = (['connecting', 'connected', 'reconnecting', 'generating'] as const).map((status) => {
      report.onStatus(status);
      return controller.state.telemetry.state;
    });
    expect(states).toEqual(['connecting', 'live', 'connecting', 'connecting']);
  });

  it.each([
    ['eden', 'Nuvo Cloud HD Live connected with Adam voice'],
    ['flux', 'Nuvo Cloud HD Live streaming'],
  ])('connects fal (%s) with the portrait as a data URL and the background', async (mode, toast) => {
    const { controller, fakes, toasts } = liveSetup({ behaviour: { fal: { connect: () => mode } } });
    controller.applySession({ accessToken: '', providers: providers({ fal: true }) });
    const penthouse = sceneById('bg-penthouse');
    await controller.chooseScene(penthouse);
    await controller.goLive();
    const [[options]] = fakes.fal.argsOf('connect') as [[Record<string, unknown>]];
    expect(options).toMatchObject({
      authToken: '',
      endpointId: 'vast/eden-live-14b-video',
      avatarImageUrl: `data:image/jpeg;base64,${'http://127.0.0.1:4173/personas/marcus.jpg'.length}`,
      backgroundPrompt: penthouse.prompt,
      backgroundImageUrl: null,
    });
    (options.onModeNotice as (text: string) => void)('Eden is warming up');
    expect(toasts().slice(-2)).toEqual([
      [toast, 'success'],
      ['Eden is warming up', 'info'],
    ]);
  });

  it.each([
    ['decart', { decart: true }, { fps: 0, latencyMs: 0, resolution: '1280x720' }],
    ['fal', { fal: true }, { fps: 16, latencyMs: 65, resolution: '832x480' }],
  ] as const)(
    'puts the %s stream on the stage and in the room, and its telemetry in the top bar',
    async (slot, flags, first) => {
      const { controller, fakes } = liveSetup({ behaviour: { decart: { resolveCredential: () => 'dk' } } });
      controller.applySession({ accessToken: 'tok', providers: providers(flags) });
      await controller.goLive();
      const [[report]] = fakes[slot].argsOf('connect') as [[Record<string, (...args: unknown[]) => void>]];
      const remote = fakeStream([fakeTrack('video', 'remote')], 'remote');
      report.onRemoteStream(remote);
      expect(controller.state.aiStream).toBe(remote);
      expect(fakes.peerRoom.argsOf('replaceStream').at(-1)).toEqual([remote]);
      expect(controller.state.telemetry).toEqual({ ...first, state: 'live' });
      report.onStatus('connecting');
      expect(controller.state.telemetry.state).toBe('connecting');
      report.onTelemetry(24, 48);
      expect(controller.state.telemetry).toMatchObject({ fps: 24, latencyMs: 48, state: 'live' });
    },
  );

  it('takes the fal endpoint named by the session', async () => {
    const { controller, fakes } = liveSetup();
    controller.applySession({
      accessToken: '',
      providers: providers({ fal: true, falLiveModel: 'fal-ai/other-live' }),
    });
    await controller.goLive();
    expect((fakes.fal.argsOf('connect')[0][0] as { endpointId: string }).endpointId).toBe('fal-ai/other-live');
  });
});

describe('engine-mode switch', () => {
  it.each([
    ['decart', 'Switched engine to Cloud HD Live. Click Go Live.'],
    ['demo', 'Switched engine to Demo Preview. Click Go Live.'],
  ] as const)('to %s while live stops the session and says so', async (mode, toast) => {
    const { controller, lastToast, log } = liveSetup();
    await controller.goLive();
    controller.setEngineMode(mode);
    expect(controller.state.engineMode).toBe(mode);
    expect(controller.state.telemetry.state).toBe('idle');
    expect(log).toContain('demo.stop');
    expect(lastToast()).toEqual([toast, 'info']);
  });

  it('only sets the mode when not live', () => {
    const { controller, log, lastToast } = liveSetup();
    controller.setEngineMode('decart');
    expect(controller.state.engineMode).toBe('decart');
    expect(log).toEqual([]);
    expect(lastToast()).toBeUndefined();
  });
});

describe('Cloud HD Live with no vendor configured', () => {
  it('keeps the offline words and says where a key goes', async () => {
    const { controller, toasts } = liveSetup();
    controller.setEngineMode('decart');
    await controller.goLive();
    const [text, tone] = toasts().at(-1)!;
    expect(tone).toBe('error');
    expect(text.startsWith('Live video engine is currently offline.')).toBe(true);
    expect(text).toContain('~/.config/nuvora/server.conf');
    expect(controller.state.telemetry.state).toBe('error');
  });
});
