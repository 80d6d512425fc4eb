// What the controller's voice road reaches of the voice modules. Each part defaults to the real
// module (the one shared playback, the backend voice operations with the spoken-language table);
// tests pass fakes.

import type { FetchPort } from '../backend/backend_access';
import { SPOKEN_LANGUAGES } from '../catalogues/languages';
import { sharedVoicePlayback, type PlaybackCallbacks } from '../../voice/voice_playback';
import type {
  PreviewRequest,
  SpeechConversionRequest,
  SpeechConversionResult,
  TranslateRequest,
  TranslationEntry,
  VoicePreview,
} from '../../voice/voice_replies';
import {
  loadVoiceSample,
  registerVoiceSample,
  type SampleFile,
  type VoiceRegistrationReply,
  type VoiceSample,
} from '../../voice/voice_sample';
import { VoiceServices } from '../../voice/voice_services';

export interface VoiceServicesPort {
  translateAndSpeak(request: TranslateRequest): Promise<TranslationEntry | undefined>;
  previewVoice(request: PreviewRequest): Promise<VoicePreview>;
  convertSpeechToSpeech(request: SpeechConversionRequest): Promise<SpeechConversionResult | undefined>;
}

export interface VoicePlaybackPort {
  /** Incremented by every cancel-all. */
  readonly generation: number;
  unlockVoicePlayback(): void;
  cancelAllVoiceOutput(): void;
  setVoiceOutputDevice(deviceId?: string | null): Promise<boolean>;
  play(source: string, volume: number, callbacks: PlaybackCallbacks): Promise<void>;
}

/** The element voice previews play in (an HTMLAudioElement satisfies it). */
export interface PreviewAudioElement {
  src: string;
  currentTime: number;
  onended: ((event: Event) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
  play(): Promise<void> | void;
  pause(): void;
}

export interface VoicePortOptions {
  services?: VoiceServicesPort;
  playback?: VoicePlaybackPort;
  createPreviewAudio?: () => PreviewAudioElement;
  loadSample?: (file: SampleFile) => Promise<VoiceSample>;
  registerSample?: (vpsUrl: string, sample: VoiceSample, token: string | null) => Promise<VoiceRegistrationReply>;
  revokeObjectUrl?: (url: string) => void;
}

export type VoicePorts = Required<VoicePortOptions>;

export function resolveVoicePorts(options: VoicePortOptions, fetch: FetchPort | undefined): VoicePorts {
  const playback = options.playback ?? sharedVoicePlayback();
  return {
    playback,
    // The real operations always play through the shared playback.
    services:
      options.services ?? new VoiceServices({ playback: sharedVoicePlayback(), fetch, languages: SPOKEN_LANGUAGES }),
    createPreviewAudio: options.createPreviewAudio ?? (() => new Audio()),
    loadSample: options.loadSample ?? ((file) => loadVoiceSample(file)),
    registerSample:
      options.registerSample ?? ((vpsUrl, sample, token) => registerVoiceSample(vpsUrl, sample, token, { fetch })),
    revokeObjectUrl: options.revokeObjectUrl ?? ((url) => URL.revokeObjectURL(url)),
  };
}
