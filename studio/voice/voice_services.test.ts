import { describe, expect, it, vi } from 'vitest';
import type { FetchPort } from '../core/backend/backend_access';
import { FakeAudioElement, FakeSpeech, deferred, replying, settle, type Deferred } from './voice.fakes';
import { VoicePlayback } from './voice_playback';
import type { SpeechConversionRequest, TranslateRequest } from './voice_replies';
import { VoiceServices } from './voice_services';

const LANGUAGES = [
  { code: 'en-US', label: 'English' },
  { code: 'es-ES', label: 'Spanish' },
];

function world(fetch: FetchPort, element = new FakeAudioElement()) {
  const speech = new FakeSpeech();
  const playback = new VoicePlayback({ createAudioElement: () => element, speechSynthesis: () => speech });
  const services = new VoiceServices({ playback, fetch, languages: LANGUAGES, now: () => 1717171717171 });
  return { services, playback, element, speech };
}

function translateRequest(extra: Partial<TranslateRequest> = {}): TranslateRequest {
  return {
    vpsUrl: 'http://127.0.0.1:8787//',
    authToken: 'tok',
    text: 'hello there',
    sourceLang: 'English',
    targetLang: 'English',
    skipTranslation: true,
    speak: true,
    onPlaybackStart: vi.fn(),
    onPlaybackEnd: vi.fn(),
    ...extra,
  };
}

const wavBlob = () => new Blob([new Uint8Array([82, 73, 70, 70, 0, 1, 2])], { type: 'audio/wav' });

function conversionRequest(extra: Partial<SpeechConversionRequest> = {}): SpeechConversionRequest {
  return {
    vpsUrl: 'http://127.0.0.1:8787/',
    authToken: 'tok',
    audioBlob: wavBlob(),
    voiceId: 'EXAVITQu4vr4xnSDxMaL',
    accentSearch: 'canadian',
    gender: 'female',
    onPlaybackStart: vi.fn(),
    onPlaybackEnd: vi.fn(),
    ...extra,
  };
}

describe('translateAndSpeak request and reply', () => {
  it('posts the text with the bearer header, leaving out empty voice ids', async () => {
    const { fetch, sent } = replying([200, '{}']);
    await world(fetch).services.translateAndSpeak(
      translateRequest({ authToken: '', voiceId: '', cartesiaVoiceId: 'cart-1' }),
    );
    expect(sent[0].url).toBe('http://127.0.0.1:8787/api/translate/speech');
    expect(sent[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer ' });
    expect(sent[0].body).toEqual({
      text: 'hello there',
      sourceLang: 'English',
      targetLang: 'English',
      skipTranslation: true,
      cartesiaVoiceId: 'cart-1',
      speak: true,
    });
  });

  it('fills every field a bare reply omits from the request and the defaults', async () => {
    const { fetch } = replying([200, 'not json']);
    const entry = await world(fetch).services.translateAndSpeak(
      translateRequest({ speak: false, skipTranslation: undefined }),
    );
    expect(entry).toEqual({
      id: 'tr-1717171717171',
      sourceText: 'hello there',
      translatedText: 'hello there',
      sourceLang: 'English',
      targetLang: 'English',
      provider: 'demo',
      voiceProvider: 'browser-fallback',
      latencyMs: 0,
    });
  });

  it('takes the reply fields when present', async () => {
    const reply = {
      sourceText: 'hola',
      translatedText: 'hello',
      sourceLang: 'Spanish',
      targetLang: 'English',
      provider: 'openai',
      voiceProvider: 'cartesia',
      latencyMs: 412,
    };
    const { fetch } = replying([200, JSON.stringify(reply)]);
    const entry = await world(fetch).services.translateAndSpeak(translateRequest({ speak: false }));
    expect(entry).toEqual({ id: 'tr-1717171717171', ...reply });
  });

  it.each([
    [502, 'upstream down', 'Translation failed (502)'],
    [500, '{"error":"Cartesia key missing"}', 'Cartesia key missing'],
    [401, '{"error":""}', 'Translation failed (401)'],
  ])('status %i with body %s raises "%s"', async (status, body, message) => {
    const { fetch } = replying([status, body]);
    await expect(world(fetch).services.translateAndSpeak(translateRequest())).rejects.toThrow(message);
  });

  it('lets a transport failure through with its own message', async () => {
    const fetch: FetchPort = async () => {
      throw new TypeError('Failed to fetch');
    };
    const { services, playback } = world(fetch);
    await expect(services.translateAndSpeak(translateRequest())).rejects.toThrow('Failed to fetch');
    expect(playback.inFlightCount).toBe(0);
  });
});

describe('translateAndSpeak speaking', () => {
  it('plays returned audio on the shared element at 0.76', async () => {
    const { fetch } = replying([200, '{"audioBase64":"SUQz","audioMimeType":"audio/wav"}']);
    const { services, element } = world(fetch);
    const request = translateRequest();
    await services.translateAndSpeak(request);
    expect([element.src, element.volume, element.playCount]).toEqual(['data:audio/wav;base64,SUQz', 0.76, 1]);
    expect(request.onPlaybackStart).toHaveBeenCalledTimes(1);
    expect(request.onPlaybackEnd).not.toHaveBeenCalled();
    element.onended?.(new Event('ended'));
    expect(request.onPlaybackEnd).toHaveBeenCalledTimes(1);
  });

  it('reports a refused playback as ended and still returns the entry', async () => {
    const element = new FakeAudioElement();
    element.playMode = 'refuse';
    const { fetch } = replying([200, '{"audioBase64":"SUQz"}']);
    const request = translateRequest();
    const entry = await world(fetch, element).services.translateAndSpeak(request);
    expect(entry?.id).toBe('tr-1717171717171');
    expect(element.src).toBe('data:audio/mpeg;base64,SUQz');
    expect(request.onPlaybackEnd).toHaveBeenCalledTimes(1);
  });

  it('hands audio to the given sink without touching the shared element', async () => {
    const { fetch } = replying([200, '{"audioBase64":"SUQz"}']);
    const { services, playback } = world(fetch);
    const onAudioDataUrl = vi.fn();
    const request = translateRequest({ onAudioDataUrl });
    await services.translateAndSpeak(request);
    expect(onAudioDataUrl).toHaveBeenCalledWith('data:audio/mpeg;base64,SUQz');
    expect(playback.existingElement).toBeNull();
    expect([request.onPlaybackStart, request.onPlaybackEnd].map((hook) => vi.mocked(hook!).mock.calls.length)).toEqual([
      0, 0,
    ]);
  });

  it.each([
    ['Spanish', 'es-ES'],
    ['Klingon', ''],
  ])('speaks text without audio through synthesis in %s with tag "%s"', async (targetLang, lang) => {
    const { fetch } = replying([200, '{"translatedText":"hola amigo"}']);
    const { services, speech, playback } = world(fetch);
    const request = translateRequest({ targetLang });
    await services.translateAndSpeak(request);
    expect(speech.cancels).toBe(1);
    const [utterance] = speech.spoken;
    expect([utterance.text, utterance.lang, utterance.rate]).toEqual(['hola amigo', lang, 1.02]);
    utterance.onstart?.(new Event('start'));
    utterance.onerror?.(new Event('error'));
    expect([
      vi.mocked(request.onPlaybackStart!).mock.calls.length,
      vi.mocked(request.onPlaybackEnd!).mock.calls.length,
    ]).toEqual([1, 1]);
    expect(playback.existingElement).toBeNull();
  });

  it.each([
    ['speaking is off', false, '{"audioBase64":"SUQz","translatedText":"x"}'],
    ['neither audio nor text came back', true, '{}'],
  ])('says nothing when %s', async (_, speak, body) => {
    const { fetch } = replying([200, body]);
    const { services, speech, playback } = world(fetch);
    await services.translateAndSpeak(translateRequest({ speak }));
    expect([speech.spoken.length, playback.existingElement]).toEqual([0, null]);
  });
});

// Holds every wait of an operation on its own gate, so a cancel-all can be placed at any of them.
function gatedBackend(status: number, reply: Record<string, unknown>) {
  const gates: Record<'clip' | 'request' | 'body', Deferred<void>> = {
    clip: deferred(),
    request: deferred(),
    body: deferred(),
  };
  const signals: AbortSignal[] = [];
  const fetch: FetchPort = (_url, init) =>
    new Promise<Response>((resolve, reject) => {
      const signal = init!.signal!;
      signals.push(signal);
      const abort = () => reject(new DOMException('The operation was aborted.', 'AbortError'));
      if (signal.aborted) abort();
      signal.addEventListener('abort', abort);
      void gates.request.promise.then(() =>
        resolve({ ok: status < 300, status, json: () => gates.body.promise.then(() => reply) } as unknown as Response),
      );
    });
  const audioBlob = { type: 'audio/wav', arrayBuffer: () => gates.clip.promise.then(() => new ArrayBuffer(8)) } as Blob;
  return { gates, fetch, audioBlob, signals };
}

async function raceCancel(steps: Array<() => void>, cancelAt: number, cancel: () => void): Promise<void> {
  for (let i = 0; i < steps.length; i++) {
    await settle();
    if (i === cancelAt) cancel();
    steps[i]();
  }
  await settle();
}

describe('cancel-all racing translateAndSpeak', () => {
  it.each([
    ['the request', 0, 200],
    ['the reply body', 1, 200],
    ['the reply body of a failed reply', 1, 502],
    ['playback start', 2, 200],
  ])('during %s returns nothing, raises nothing and leaves nothing playing', async (_, cancelAt, status) => {
    const backend = gatedBackend(status, { audioBase64: 'SUQz' });
    const element = new FakeAudioElement();
    element.playMode = 'gate';
    const { services, playback } = world(backend.fetch, element);
    const request = translateRequest();
    const outcome = services.translateAndSpeak(request);
    const steps = [
      () => backend.gates.request.resolve(),
      () => backend.gates.body.resolve(),
      () => element.playGate.resolve(),
    ];
    await raceCancel(steps, cancelAt, () => playback.cancelAllVoiceOutput());
    await expect(outcome).resolves.toBeUndefined();
    expect(playback.inFlightCount).toBe(0);
    expect(backend.signals[0].aborted).toBe(true);
    const startedPlaying = cancelAt === 2;
    expect(element.playCount).toBe(startedPlaying ? 1 : 0);
    if (startedPlaying) expect(element.calls.slice(-3)).toEqual(['pause', 'remove src', 'load']);
  });
});

describe('cancel-all racing convertSpeechToSpeech', () => {
  it.each([
    ['reading the clip', 0, 200],
    ['the request', 1, 200],
    ['the reply body', 2, 200],
    ['the reply body of a failed reply', 2, 503],
    ['output routing', 3, 200],
    ['playback start', 4, 200],
  ])('during %s returns nothing and plays nothing after it', async (_, cancelAt, status) => {
    const backend = gatedBackend(status, { audioBase64: 'SUQz', latencyMs: 9 });
    const element = new FakeAudioElement();
    const { services, playback } = world(backend.fetch, element);
    await playback.setVoiceOutputDevice('cable-in');
    element.sinkMode = 'gate';
    element.playMode = 'gate';
    const request = conversionRequest({ audioBlob: backend.audioBlob });
    const outcome = services.convertSpeechToSpeech(request);
    const steps = [
      () => backend.gates.clip.resolve(),
      () => backend.gates.request.resolve(),
      () => backend.gates.body.resolve(),
      () => element.sinkGate.resolve(),
      () => element.playGate.resolve(),
    ];
    await raceCancel(steps, cancelAt, () => playback.cancelAllVoiceOutput());
    await expect(outcome).resolves.toBeUndefined();
    expect(playback.inFlightCount).toBe(0);
    expect(backend.signals.length).toBe(cancelAt === 0 ? 0 : 1);
    expect(element.playCount).toBe(cancelAt === 4 ? 1 : 0);
    // Only the routing done when the device was chosen, plus the one in progress when cancelled there.
    expect(element.sinkIds.length).toBe(cancelAt >= 3 ? 2 : 1);
    expect(vi.mocked(request.onPlaybackStart!).mock.calls.length).toBe(cancelAt === 4 ? 1 : 0);
  });

  it('plays and returns when nothing cancels', async () => {
    const backend = gatedBackend(200, { audioBase64: 'SUQz', latencyMs: 9, accentNotice: 'Closest accent used' });
    const { services } = world(backend.fetch);
    const outcome = services.convertSpeechToSpeech(conversionRequest({ audioBlob: backend.audioBlob }));
    for (const gate of Object.values(backend.gates)) {
      await settle();
      gate.resolve();
    }
    await expect(outcome).resolves.toEqual({ latencyMs: 9, accentNotice: 'Closest accent used' });
  });
});

describe('a reply already in hand when cancel-all lands', () => {
  // The transfer has finished, so aborting cannot stop it; the generation must discard the reply.
  function arrivedThenCancelled(playback: () => VoicePlayback) {
    const json = vi.fn(async () => ({ audioBase64: 'SUQz', translatedText: 'hi' }));
    const fetch: FetchPort = (_url, init) => {
      const arrived = Promise.resolve({ ok: true, status: 200, json } as unknown as Response);
      playback().cancelAllVoiceOutput();
      expect(init?.signal?.aborted).toBe(true);
      return arrived;
    };
    return { fetch, json };
  }

  it.each([
    ['translateAndSpeak', (services: VoiceServices) => services.translateAndSpeak(translateRequest())],
    ['convertSpeechToSpeech', (services: VoiceServices) => services.convertSpeechToSpeech(conversionRequest())],
  ])('%s leaves its body unread and plays nothing', async (_, operate) => {
    let current: VoicePlayback | null = null;
    const { fetch, json } = arrivedThenCancelled(() => current!);
    const { services, playback, element, speech } = world(fetch);
    current = playback;
    await expect(operate(services)).resolves.toBeUndefined();
    expect([json.mock.calls.length, element.playCount, speech.spoken.length]).toEqual([0, 0, 0]);
  });
});

describe('convertSpeechToSpeech', () => {
  it('sends the whole clip as base64 with its type and voice fields', async () => {
    const { fetch, sent } = replying([200, '{"audioBase64":"SUQz"}']);
    await world(fetch).services.convertSpeechToSpeech(conversionRequest({ accentSearch: '' }));
    expect(sent[0].url).toBe('http://127.0.0.1:8787/api/voice/speech-to-speech');
    expect(sent[0].headers.Authorization).toBe('Bearer tok');
    expect(sent[0].body).toEqual({
      audioBase64: Buffer.from([82, 73, 70, 70, 0, 1, 2]).toString('base64'),
      audioMimeType: 'audio/wav',
      voiceId: 'EXAVITQu4vr4xnSDxMaL',
      gender: 'female',
    });
  });

  it('assumes audio/webm for an untyped clip', async () => {
    const { fetch, sent } = replying([200, '{"audioBase64":"SUQz"}']);
    await world(fetch).services.convertSpeechToSpeech(conversionRequest({ audioBlob: new Blob([new Uint8Array(3)]) }));
    expect(sent[0].body.audioMimeType).toBe('audio/webm');
  });

  it('routes to the selected device before playing at 0.85 and reports latency', async () => {
    const { fetch } = replying([200, '{"audioBase64":"SUQz","audioMimeType":"audio/ogg","latencyMs":380}']);
    const { services, playback, element } = world(fetch);
    await playback.setVoiceOutputDevice('headphones');
    const result = await services.convertSpeechToSpeech(conversionRequest());
    expect(element.sinkIds).toEqual(['headphones', 'headphones']);
    expect([element.src, element.volume]).toEqual(['data:audio/ogg;base64,SUQz', 0.85]);
    expect(result).toEqual({ latencyMs: 380 });
  });

  it.each([
    [200, '{"latencyMs":3}', 'Speech-to-Speech failed (200)'],
    [503, '', 'Speech-to-Speech failed (503)'],
    [503, '{"error":"ElevenLabs is not configured"}', 'ElevenLabs is not configured'],
  ])('status %i with body %s raises "%s" and plays nothing', async (status, body, message) => {
    const { fetch } = replying([status, body]);
    const { services, playback } = world(fetch);
    await expect(services.convertSpeechToSpeech(conversionRequest())).rejects.toThrow(message);
    expect([playback.existingElement, playback.inFlightCount]).toEqual([null, 0]);
  });
});
