// What the talking-video screen reaches outside itself. Each defaults to the web view's own facility;
// tests pass fakes.

import { SPOKEN_LANGUAGES } from '../core/catalogues/languages';
import { browserPictureDecoder, type PictureDecoder } from '../core/media/picture_file';
import { platformSpeechSynthesis, type SpeechSynthesisPort } from '../voice/voice_playback';
import type { PreviewRequest, VoicePreview } from '../voice/voice_replies';
import { VoiceServices } from '../voice/voice_services';
import { generateTalkingVideo, type TalkingVideoClip, type TalkingVideoRequest } from './generation';

/** The element auditions play in (an HTMLAudioElement satisfies it). */
export interface AuditionAudio {
  src: string;
  onended: ((event: Event) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
  play(): Promise<void> | void;
  pause(): void;
}

export interface ScreenPorts {
  generate: (request: TalkingVideoRequest) => Promise<TalkingVideoClip>;
  previewVoice: (request: PreviewRequest) => Promise<VoicePreview>;
  readDataUrl: (file: Blob) => Promise<string>;
  /** Whether a picked portrait decodes as a picture. */
  decodesAsPicture: PictureDecoder;
  /** A same-origin picture (a persona portrait) as a data URL. */
  fetchDataUrl: (url: string) => Promise<string>;
  /** A video's length from its metadata; null when it cannot be read. */
  videoDuration: (url: string) => Promise<number | null>;
  createObjectUrl: (blob: Blob) => string;
  revokeObjectUrl: (url: string) => void;
  createAudio: () => AuditionAudio;
  speech: () => SpeechSynthesisPort | null;
  now: () => number;
}

export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

function videoDuration(url: string): Promise<number | null> {
  return new Promise((resolve) => {
    const video = document.createElement('video');
    video.preload = 'metadata';
    video.muted = true;
    video.onloadedmetadata = () => resolve(video.duration);
    video.onerror = () => resolve(null);
    video.src = url;
  });
}

// Auditions share the preview cache of one service for the life of the interface.
let sharedServices: VoiceServices | null = null;

export function defaultScreenPorts(): ScreenPorts {
  sharedServices ??= new VoiceServices({ languages: SPOKEN_LANGUAGES });
  const services = sharedServices;
  return {
    generate: (request) => generateTalkingVideo(request),
    previewVoice: (request) => services.previewVoice(request),
    readDataUrl,
    decodesAsPicture: browserPictureDecoder,
    fetchDataUrl: async (url) => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`Could not load ${url} (${response.status})`);
      return readDataUrl(await response.blob());
    },
    videoDuration,
    createObjectUrl: (blob) => URL.createObjectURL(blob),
    revokeObjectUrl: (url) => URL.revokeObjectURL(url),
    createAudio: () => new Audio(),
    speech: platformSpeechSynthesis,
    now: Date.now,
  };
}
