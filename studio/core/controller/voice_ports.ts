// What the controller's voice road reaches of the voice modules, as types: the composition root
// plugs in the real ones (the one shared playback, the backend voice operations), tests fakes.

import type { PlaybackCallbacks } from '../../voice/voice_playback';
import type {
  PreviewRequest,
  SpeechConversionRequest,
  SpeechConversionResult,
  TranslateRequest,
  TranslationEntry,
  VoicePreview,
} from '../../voice/voice_replies';
import type { SampleFile, VoiceRegistrationReply, VoiceSample } from '../../voice/voice_sample';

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

/** The voice modules the controller's voice road, previews and samples take. */
export interface VoicePorts {
  services: VoiceServicesPort;
  playback: VoicePlaybackPort;
  createPreviewAudio: () => PreviewAudioElement;
  loadSample: (file: SampleFile) => Promise<VoiceSample>;
  registerSample: (vpsUrl: string, sample: VoiceSample, token: string | null) => Promise<VoiceRegistrationReply>;
  revokeObjectUrl: (url: string) => void;
}

/** The volume translated and dictated speech plays at. */
export const TRANSLATED_SPEECH_VOLUME = 0.76;
