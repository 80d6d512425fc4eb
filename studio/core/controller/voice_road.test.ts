import { SPEECH_TO_TEXT_MISSING_MESSAGE } from '../backend/service_setup';
import { describe, expect, it, vi } from 'vitest';
import { NO_PROVIDERS } from '../backend/provider_availability';
import { settle } from '../../voice/voice.fakes';
import type { SimliAvatarEngineSlot } from './engine_slots';
import { StudioController } from './studio_controller';
import { FakeVoiceServices, fakeDictation, fakePhraseCapture, fakePlayback, translationOf } from './voice_road.fakes';
import { studioForTest } from './studio.fakes';

function setup({ elevenlabs = false, token = 'tok', routes = true, engines = {} } = {}) {
  const services = new FakeVoiceServices();
  const playback = fakePlayback(routes);
  const phraseCapture = fakePhraseCapture();
  const dictation = fakeDictation();
  const { controller } = studioForTest({
    engines: { phraseCapture, dictation, ...engines },
    voice: { services, playback },
  });
  controller.store.update({ accessToken: token, availability: { ...NO_PROVIDERS, elevenlabs } });
  const toasts = () => controller.state.toasts.map((toast) => `${toast.tone}: ${toast.text}`);
  return { controller, services, playback, phraseCapture, dictation, toasts };
}

type DictationOptions = ReturnType<typeof fakeDictation>['starts'][number];

const clip = (name: string) => new Blob([name], { type: 'audio/wav' });

describe('Avatar Voice start and stop', () => {
  it.each([
    {
      name: 'with ElevenLabs the phrase capture starts on the live stream',
      elevenlabs: true,
      toast: 'success: Nuvo Live Voice active (exact words preserved)',
    },
    { name: 'otherwise dictation starts', elevenlabs: false, toast: 'success: Avatar Voice live: Adam' },
  ])('$name', async ({ elevenlabs, toast }) => {
    const { controller, phraseCapture, dictation, playback, toasts } = setup({ elevenlabs });
    const stream = { id: 'raw' } as unknown as MediaStream;
    controller.store.update({ rawStream: stream });
    await controller.voice.toggle();
    expect(playback.unlockVoicePlayback).toHaveBeenCalledTimes(1);
    expect(controller.state.voiceRunning).toBe(true);
    expect(toasts()).toEqual([toast]);
    if (elevenlabs) {
      expect(phraseCapture.starts[0].existingStream).toBe(stream);
      expect(dictation.start).not.toHaveBeenCalled();
    } else {
      expect(dictation.starts[0].langCode).toBe('en-US');
      expect(phraseCapture.start).not.toHaveBeenCalled();
    }
  });

  it('a phrase capture started without a stream takes the live one', async () => {
    const { controller, phraseCapture } = setup({ elevenlabs: true });
    const stream = { id: 'raw' } as unknown as MediaStream;
    controller.store.update({ rawStream: stream });
    await controller.voice.start(null, true);
    expect(phraseCapture.starts[0].existingStream).toBe(stream);
  });

  it('listens in the source language and starts silently from Go Live', async () => {
    const { controller, dictation, toasts } = setup();
    controller.setSourceLanguage('Spanish');
    controller.liveVoice.startVoiceSilently({} as MediaStream);
    await settle();
    expect(dictation.starts[0].langCode).toBe('es-ES');
    expect(controller.state.voiceRunning).toBe(true);
    expect(toasts()).toEqual([]);
  });

  it('a capture error is shown, turns the voice off and stops the captures', async () => {
    const { controller, dictation, playback, toasts } = setup();
    await controller.voice.toggle();
    dictation.starts[0].onError('Speech recognition error: network');
    expect(controller.state.voiceRunning).toBe(false);
    expect(dictation.stop).toHaveBeenCalled();
    expect(playback.cancelAllVoiceOutput).toHaveBeenCalled();
    expect(toasts().at(-1)).toBe('error: Speech recognition error: network');
    // A late line of the stopped run is not spoken.
    dictation.starts[0].onFinal('hello');
    expect(controller.state.voiceBusy).toBe(false);
  });

  it('keeps listening through phrases the service failed, saying so once while the failure repeats', async () => {
    const { controller, services, dictation, toasts } = setup();
    await controller.voice.start(null, true);
    const options = dictation.starts[0];
    options.onSetback?.('OpenAI answered 500');
    options.onSetback?.('OpenAI did not answer within 15 s');
    expect(controller.state.voiceRunning).toBe(true);
    expect(dictation.stop).not.toHaveBeenCalled();
    expect(toasts()).toEqual(['error: OpenAI answered 500 — Avatar Voice keeps listening']);
    // The next phrase that comes through is spoken; a later failure is told again.
    options.onFinal('Still here');
    expect(services.translations.map(({ request }) => request.text)).toEqual(['Still here']);
    options.onSetback?.('OpenAI did not answer within 15 s');
    expect(toasts().at(-1)).toBe('error: OpenAI did not answer within 15 s — Avatar Voice keeps listening');
  });

  it('a start that fails leaves the voice off without an extra notice', async () => {
    const { controller, dictation, toasts } = setup();
    dictation.start.mockImplementation((options) => {
      options.onError('Live speech recognition is unavailable: this window offers no speech recogniser.');
      return false;
    });
    expect(await controller.voice.start(null, false)).toBe(false);
    expect(controller.state.voiceRunning).toBe(false);
    expect(toasts()).toEqual([
      'error: Live speech recognition is unavailable: this window offers no speech recogniser.',
    ]);
  });

  it('links the missing speech-to-text service to its set-up, and no other failure', async () => {
    const { controller, dictation } = setup();
    await controller.voice.toggle();
    dictation.starts[0].onError(SPEECH_TO_TEXT_MISSING_MESSAGE);
    await controller.voice.toggle();
    dictation.starts[1].onError('Speech recognition error: network');
    const errors = controller.state.toasts.filter((toast) => toast.tone === 'error');
    expect(errors.map((toast) => [toast.text, toast.action])).toEqual([
      [SPEECH_TO_TEXT_MISSING_MESSAGE, 'service-setup'],
      ['Speech recognition error: network', undefined],
    ]);
  });

  it('tells dictation which studio server to recognise through', async () => {
    const { controller, dictation } = setup();
    controller.store.update({ settings: { ...controller.state.settings, vpsUrl: 'http://127.0.0.1:9999' } });
    await controller.voice.toggle();
    expect(dictation.starts[0].service).toEqual({ vpsUrl: 'http://127.0.0.1:9999', accessToken: 'tok' });
  });

  describe('a silent start from Go Live stays silent when the voice cannot start', () => {
    const unconfigured = 'Avatar Voice in this window transcribes your speech through the studio server…';
    it.each([
      { name: 'refused at once', late: false },
      { name: 'failing once the server answers', late: true },
    ])('$name', async ({ late }) => {
      const { controller, dictation, toasts } = setup();
      const starts: DictationOptions[] = [];
      dictation.start.mockImplementation((options) => {
        starts.push(options);
        if (late) return true;
        options.onError(unconfigured);
        return false;
      });
      controller.liveVoice.startVoiceSilently({} as MediaStream);
      await settle();
      if (late) starts[0]?.onError(unconfigured);
      expect(controller.state.voiceRunning).toBe(false);
      expect(toasts()).toEqual([]);
      // Pressing Avatar Voice says why.
      await controller.voice.toggle();
      if (late) starts[1]?.onError(unconfigured);
      expect(starts).toHaveLength(2);
      expect(toasts().at(-1)).toBe(`error: ${unconfigured}`);
      expect(controller.state.voiceRunning).toBe(false);
    });

    it.each([
      { name: 'an interim text', hear: (o: DictationOptions) => o.onInterim('hello') },
      { name: 'a line', hear: (o: DictationOptions) => o.onFinal('hello') },
    ])('but once it has heard $name its errors show', async ({ hear }) => {
      const { controller, dictation, toasts } = setup();
      controller.liveVoice.startVoiceSilently({} as MediaStream);
      await settle();
      hear(dictation.starts[0]);
      dictation.starts[0].onError('The speech-to-text service did not answer within 15 s');
      expect(toasts().at(-1)).toBe('error: The speech-to-text service did not answer within 15 s');
    });

    it('the phrase capture alike', async () => {
      const { controller, phraseCapture, toasts } = setup({ elevenlabs: true });
      phraseCapture.start.mockImplementation((options) => {
        options.onError('Permission denied');
        return Promise.resolve(false);
      });
      controller.liveVoice.startVoiceSilently({} as MediaStream);
      await settle();
      expect(toasts()).toEqual([]);
    });
  });

  it('a stop while the microphone is still being opened wins over the start', async () => {
    const { controller, phraseCapture } = setup({ elevenlabs: true });
    let answer!: (started: boolean) => void;
    phraseCapture.start.mockImplementation(() => new Promise<boolean>((resolve) => (answer = resolve)));
    const starting = controller.voice.start(null, false);
    controller.voice.stop();
    answer(true);
    expect(await starting).toBe(false);
    expect(controller.state.voiceRunning).toBe(false);
  });

  it.each([
    { name: 'the button', act: (c: StudioController) => c.voice.toggle(), toast: 'info: Avatar voice stopped' },
    { name: 'muting the mic', act: (c: StudioController) => c.toggleMic(), toast: undefined },
  ])('stopping through $name ends both captures and all voice output', async ({ act, toast }) => {
    const { controller, phraseCapture, dictation, playback, toasts } = setup();
    await controller.voice.toggle();
    controller.store.update({ voiceBusy: true });
    await act(controller);
    expect(dictation.stop).toHaveBeenCalled();
    expect(phraseCapture.stop).toHaveBeenCalled();
    expect(playback.cancelAllVoiceOutput).toHaveBeenCalledTimes(1);
    expect(controller.state).toMatchObject({ voiceRunning: false, voiceBusy: false });
    expect(toasts().at(-1)).toBe(toast ?? 'success: Avatar Voice live: Adam');
  });

  it('turning the mic back on does not touch the captures', async () => {
    const { controller, dictation } = setup();
    controller.store.update({ micEnabled: false });
    controller.toggleMic();
    expect(controller.state.micEnabled).toBe(true);
    expect(dictation.stop).not.toHaveBeenCalled();
  });
});

describe('phrase queue', () => {
  async function running() {
    const road = setup({ elevenlabs: true });
    await road.controller.voice.start(null, true);
    return road;
  }

  it('converts one phrase at a time and drops the oldest of more than three waiting', async () => {
    const { services, phraseCapture } = await running();
    for (const name of ['p1', 'p2', 'p3', 'p4', 'p5']) phraseCapture.phrase(clip(name));
    expect(services.conversions).toHaveLength(1);
    const sent: string[] = [];
    while (services.conversions.length > sent.length) {
      const { request, reply } = services.conversions[sent.length];
      sent.push(await request.audioBlob.text());
      reply.resolve({ latencyMs: 1 });
      await settle();
    }
    expect(sent).toEqual(['p1', 'p3', 'p4', 'p5']);
  });

  it('sends the active voice and pauses the capture while the converted voice plays', async () => {
    const { services, phraseCapture, controller } = await running();
    phraseCapture.phrase(clip('p1'));
    const { request } = services.conversions[0];
    expect(request).toMatchObject({
      vpsUrl: controller.state.settings.vpsUrl,
      authToken: 'tok',
      voiceId: 'pNInz6obpgDQGcFmaJgB',
      gender: 'male',
    });
    request.onPlaybackStart?.();
    expect(phraseCapture.pauseForPlayback).toHaveBeenCalledTimes(1);
    request.onPlaybackEnd?.();
    expect(phraseCapture.resumeAfterPlayback).toHaveBeenCalledTimes(1);
  });

  it('shows an accent notice once per accent and gender', async () => {
    const { services, phraseCapture, controller, toasts } = await running();
    const answer = async (notice: string) => {
      phraseCapture.phrase();
      services.conversions.at(-1)!.reply.resolve({ latencyMs: 1, accentNotice: notice });
      await settle();
    };
    await answer('Using a Canadian accent');
    await answer('Using a Canadian accent');
    controller.store.update({ personaId: 'demo-creator' });
    await answer('Using a female accent');
    expect(toasts()).toEqual(['info: Using a Canadian accent', 'info: Using a female accent']);
  });

  it('a failure empties the queue and is shown', async () => {
    const { services, phraseCapture, toasts } = await running();
    for (const name of ['p1', 'p2', 'p3']) phraseCapture.phrase(clip(name));
    services.conversions[0].reply.reject(new Error(''));
    await settle();
    expect(toasts()).toEqual(['error: Live voice conversion failed']);
    expect(services.conversions).toHaveLength(1);
    phraseCapture.phrase(clip('p4'));
    expect(services.conversions).toHaveLength(2);
  });

  it('stopping the live camera forgets waiting phrases', async () => {
    const { services, phraseCapture, controller } = await running();
    for (const name of ['p1', 'p2']) phraseCapture.phrase(clip(name));
    controller.stopAll();
    services.conversions[0].reply.resolve(undefined);
    await settle();
    expect(services.conversions).toHaveLength(1);
    expect(controller.state.voiceRunning).toBe(false);
  });

  it('needs an access token', async () => {
    const road = setup({ elevenlabs: true, token: '' });
    await road.controller.voice.start(null, true);
    road.phraseCapture.phrase();
    expect(road.services.conversions).toHaveLength(0);
  });
});

describe('speak text', () => {
  it('speaks a dictated line in the active voice, muting dictation while it plays', async () => {
    const { controller, services, dictation } = setup();
    await controller.voice.start(null, true);
    dictation.starts[0].onFinal('Hello there');
    expect(controller.state.voiceBusy).toBe(true);
    const { request, reply } = services.translations[0];
    expect(request).toMatchObject({
      text: 'Hello there',
      sourceLang: 'English',
      targetLang: 'English',
      skipTranslation: true,
      speak: true,
      cartesiaVoiceId: '47c38ca4-5f35-497b-b1a3-415245fb35e1',
    });
    expect(request.onAudioDataUrl).toBeUndefined();
    request.onPlaybackStart?.();
    request.onPlaybackEnd?.();
    expect(dictation.pauseForPlayback).toHaveBeenCalledTimes(1);
    expect(dictation.resumeAfterPlayback).toHaveBeenCalledTimes(1);
    reply.resolve(translationOf('Hello there'));
    await settle();
    expect(controller.state.voiceBusy).toBe(false);
    expect(controller.state.translationHistory.map((entry) => entry.sourceText)).toEqual(['Hello there']);
  });

  it('keeps the newest twelve lines, newest first', async () => {
    const { controller, services } = setup();
    for (let i = 1; i <= 14; i++) {
      void controller.voice.speakText(`line ${i}`);
      services.translations.at(-1)!.reply.resolve(translationOf(`line ${i}`));
      await settle();
    }
    const history = controller.state.translationHistory.map((entry) => entry.sourceText);
    expect(history).toHaveLength(12);
    expect(history[0]).toBe('line 14');
    expect(history.at(-1)).toBe('line 3');
  });

  it.each([
    { name: 'without a token', token: '', text: 'hello' },
    { name: 'for a blank line', token: 'tok', text: '   ' },
  ])('sends nothing $name', async ({ token, text }) => {
    const { controller, services } = setup({ token });
    await controller.voice.speakText(text);
    expect(services.translations).toHaveLength(0);
    expect(controller.state.voiceBusy).toBe(false);
  });

  it.each([
    { error: new Error('Voice engine offline'), toast: 'error: Voice engine offline' },
    { error: new Error(''), toast: 'error: Live avatar voice failed' },
  ])('shows a failure: $toast', async ({ error, toast }) => {
    const { controller, services, toasts } = setup();
    const speaking = controller.voice.speakText('hello');
    services.translations[0].reply.reject(error);
    await speaking;
    expect(toasts()).toEqual([toast]);
    expect(controller.state.voiceBusy).toBe(false);
  });

  it('stays busy until the last of two overlapping lines is done', async () => {
    const { controller, services } = setup();
    void controller.voice.speakText('one');
    void controller.voice.speakText('two');
    services.translations[0].reply.resolve(translationOf('one'));
    await settle();
    expect(controller.state.voiceBusy).toBe(true);
    services.translations[1].reply.resolve(translationOf('two'));
    await settle();
    expect(controller.state.voiceBusy).toBe(false);
  });

  it('a line cancelled by stopping the live camera leaves no history and no notice', async () => {
    const { controller, services, toasts } = setup();
    void controller.voice.speakText('hello');
    controller.stopAll();
    services.translations[0].reply.reject(new TypeError('Failed to fetch'));
    await settle();
    expect(toasts()).toEqual([]);
    expect(controller.state.translationHistory).toEqual([]);
  });

  it('speaks with the cloned voice when it is in use', async () => {
    const { controller, services } = setup();
    controller.store.update({
      useClonedVoice: true,
      voiceSample: {
        id: 'v',
        name: 'me.wav',
        url: 'blob:v',
        durationSec: 1,
        sizeBytes: 1,
        file: null,
        remoteVoiceId: 'remote-7',
      },
    });
    void controller.voice.speakText('hello');
    expect(services.translations[0].request.voiceId).toBe('remote-7');
    expect(services.translations[0].request.cartesiaVoiceId).toBeUndefined();
  });

  it.each([
    { name: 'the talking avatar speaks the line', avatarFails: false, fallbackPlays: 0 },
    { name: 'a talking avatar that cannot speak falls back to the voice output', avatarFails: true, fallbackPlays: 1 },
  ])('$name', async ({ avatarFails, fallbackPlays }) => {
    const simli = {
      isConnected: () => true,
      speakAudioDataUrl: vi.fn(async () => {
        if (avatarFails) throw new Error('socket closed');
      }),
    } as unknown as SimliAvatarEngineSlot;
    const { controller, services, playback } = setup({ engines: { simli } });
    void controller.voice.speakText('hello');
    services.translations[0].request.onAudioDataUrl?.('data:audio/wav;base64,AAAA');
    await settle();
    expect(simli.speakAudioDataUrl).toHaveBeenCalledWith('data:audio/wav;base64,AAAA');
    expect(playback.play).toHaveBeenCalledTimes(fallbackPlays);
  });
});

describe('voice output device', () => {
  it.each([
    { routes: true, id: 'spk-2', toast: 'success: Voice output routed to: Desk Speakers' },
    { routes: true, id: 'spk-3', toast: 'success: Voice output routed to: Audio Output' },
    { routes: true, id: '', toast: 'success: Voice output routed to: Default Speakers' },
    { routes: false, id: 'spk-2', toast: 'info: Your browser blocked custom speaker routing (use Chrome/Edge).' },
  ])('choosing "$id" (routing works: $routes)', async ({ routes, id, toast }) => {
    const { controller, playback, toasts } = setup({ routes });
    controller.store.update({
      speakers: [
        { deviceId: 'spk-2', label: 'Desk Speakers' },
        { deviceId: 'spk-3', label: '' },
      ],
    });
    await controller.voice.chooseOutputDevice(id);
    expect(playback.setVoiceOutputDevice).toHaveBeenCalledWith(id);
    expect(controller.state.speakerId).toBe(id);
    expect(toasts()).toEqual([toast]);
  });
});
