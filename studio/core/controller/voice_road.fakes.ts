// Test doubles for the voice road: backend voice operations answered by hand, a playback that
// counts cancel-alls, both captures, and a preview element.

import { vi } from 'vitest';
import { deferred, type Deferred } from '../../voice/voice.fakes';
import type {
  PreviewRequest,
  SpeechConversionRequest,
  SpeechConversionResult,
  TranslateRequest,
  TranslationEntry,
  VoicePreview,
} from '../../voice/voice_replies';
import type { DictationCaptureSlot, PhraseVoiceCaptureSlot } from './engine_slots';
import type { PreviewAudioElement, VoicePlaybackPort, VoiceServicesPort } from './voice_ports';

interface Pending<Request, Result> {
  request: Request;
  reply: Deferred<Result>;
}

/** Every call waits until the test answers it. */
export class FakeVoiceServices implements VoiceServicesPort {
  readonly conversions: Pending<SpeechConversionRequest, SpeechConversionResult | undefined>[] = [];
  readonly translations: Pending<TranslateRequest, TranslationEntry | undefined>[] = [];
  readonly previews: Pending<PreviewRequest, VoicePreview>[] = [];

  convertSpeechToSpeech(request: SpeechConversionRequest) {
    const reply = deferred<SpeechConversionResult | undefined>();
    this.conversions.push({ request, reply });
    return reply.promise;
  }

  translateAndSpeak(request: TranslateRequest) {
    const reply = deferred<TranslationEntry | undefined>();
    this.translations.push({ request, reply });
    return reply.promise;
  }

  previewVoice(request: PreviewRequest) {
    const reply = deferred<VoicePreview>();
    this.previews.push({ request, reply });
    return reply.promise;
  }
}

export function fakePlayback(routes = true) {
  const playback: VoicePlaybackPort & { generation: number } = {
    generation: 0,
    unlockVoicePlayback: vi.fn(),
    cancelAllVoiceOutput: vi.fn(() => void (playback.generation += 1)),
    setVoiceOutputDevice: vi.fn(async (deviceId?: string | null) => routes || !deviceId),
    play: vi.fn(async () => undefined),
  };
  return playback;
}

type PhraseStart = Parameters<PhraseVoiceCaptureSlot['start']>[0];
type DictationStart = Parameters<DictationCaptureSlot['start']>[0];

export function fakePhraseCapture(answer: () => Promise<boolean> = async () => true) {
  const starts: PhraseStart[] = [];
  const capture = {
    starts,
    start: vi.fn((options: PhraseStart) => {
      starts.push(options);
      return answer();
    }),
    stop: vi.fn(),
    pauseForPlayback: vi.fn(),
    resumeAfterPlayback: vi.fn(),
    /** Hands a phrase to the latest start's callback. */
    phrase: (clip: Blob = new Blob(['x'], { type: 'audio/wav' })) => starts.at(-1)!.onPhrase(clip),
  };
  return capture;
}

export function fakeDictation(answer: (options: DictationStart) => boolean = () => true) {
  const starts: DictationStart[] = [];
  return {
    starts,
    isSupported: () => true,
    start: vi.fn((options: DictationStart) => {
      starts.push(options);
      return answer(options);
    }),
    stop: vi.fn(),
    pauseForPlayback: vi.fn(),
    resumeAfterPlayback: vi.fn(),
  };
}

export class FakePreviewAudio implements PreviewAudioElement {
  src = '';
  currentTime = 0;
  onended: ((event: Event) => unknown) | null = null;
  onerror: ((event: Event) => unknown) | null = null;
  refuse = false;
  readonly played: string[] = [];
  pauses = 0;

  play(): Promise<void> {
    this.played.push(this.src);
    return this.refuse ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve();
  }

  pause(): void {
    this.pauses += 1;
  }

  end(): void {
    this.onended?.(new Event('ended'));
  }
}

export function translationOf(text: string, id = `tr-${text}`): TranslationEntry {
  return {
    id,
    sourceText: text,
    translatedText: text,
    sourceLang: 'English',
    targetLang: 'English',
    provider: 'local',
    voiceProvider: 'espeak',
    latencyMs: 5,
  };
}
