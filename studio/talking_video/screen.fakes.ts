// Fakes of what the talking-video screen reaches outside itself, for its tests.
import { decodesAsFakePicture } from '../core/controller/studio.fakes';
import { NO_PROVIDERS } from '../core/backend/provider_availability';
import type { TalkingVideoClip, TalkingVideoRequest } from './generation';
import type { AuditionAudio, ScreenPorts } from './screen_ports';
import type { StudioInputs } from './screen_rules';

export function studioInputs(patch: Partial<StudioInputs> = {}): StudioInputs {
  return {
    vpsUrl: 'http://127.0.0.1:8787',
    authToken: 'tok',
    availability: { ...NO_PROVIDERS },
    studioAvatar: null,
    voiceSample: null,
    currentCartesiaVoiceId: '',
    ...patch,
  };
}

export function clipFor(request: TalkingVideoRequest, n: number): TalkingVideoClip {
  return {
    id: `clip-${n}`,
    mode: 'studio-preview',
    model: request.modelId,
    videoUrl: `blob:clip-${n}`,
    videoExt: 'webm',
    imageDataUrl: request.imageDataUrl,
    sourceText: request.scriptText,
    spokenText: request.scriptText,
    voiceProvider: 'espeak-ng',
    audioDataUrl: 'data:audio/wav;base64,UklGR',
    durationSec: 4,
    createdAt: new Date(n).toISOString(),
  };
}

export interface FakePorts extends ScreenPorts {
  requests: TalkingVideoRequest[];
  revoked: string[];
  /** Lengths the metadata element reports, one per attached clip; null = unreadable. */
  durations: (number | null)[];
  spoken: { text: string; lang: string }[];
  audios: (AuditionAudio & { played: string[]; paused: number })[];
}

export function fakePorts(patch: Partial<ScreenPorts> = {}): FakePorts {
  let made = 0;
  const ports: FakePorts = {
    requests: [],
    revoked: [],
    durations: [],
    spoken: [],
    audios: [],
    generate: async (request) => {
      ports.requests.push(request);
      made += 1;
      return clipFor(request, made);
    },
    previewVoice: async () => ({ dataUrl: 'data:audio/wav;base64,UklGR', provider: 'espeak-ng' }),
    readDataUrl: async (file) => `data:${file.type};base64,${btoa(await file.text())}`,
    decodesAsPicture: async (dataUrl) => decodesAsFakePicture(dataUrl),
    fetchDataUrl: async (url) => `data:image/jpeg;base64,${url.length}`,
    videoDuration: async () => (ports.durations.length > 0 ? (ports.durations.shift() ?? null) : null),
    createObjectUrl: () => `blob:ref-${(made += 1)}`,
    revokeObjectUrl: (url) => ports.revoked.push(url),
    createAudio: () => {
      const audio = {
        src: '',
        onended: null,
        onerror: null,
        played: [] as string[],
        paused: 0,
        play() {
          audio.played.push(audio.src);
        },
        pause() {
          audio.paused += 1;
        },
      };
      ports.audios.push(audio);
      return audio;
    },
    speech: () => ({
      cancel: () => undefined,
      speak: (utterance) =>
        ports.spoken.push({ text: (utterance as unknown as { text: string }).text, lang: utterance.lang }),
      createUtterance: (text) => ({ text, lang: '', rate: 1, onstart: null, onend: null, onerror: null }) as never,
    }),
    now: () => 1_700_000_000_000,
    ...patch,
  };
  return ports;
}

/** A picked file of a given size and type. */
export function pickedFile(name: string, type: string, size = 1000): File {
  const file = new File([new Uint8Array(Math.min(size, 16))], name, { type });
  if (size > 16) Object.defineProperty(file, 'size', { value: size });
  return file;
}
