// Voice previews: a persona's voice bar, the voice card's regional voice and the stage's preview
// pill. Each preview has a key (a persona's id, or "custom-voice"): the loading key while the
// backend is asked, the playing key while it plays. Only the newest request may play.

import type { Persona } from '../catalogues/personas';
import type { VoiceAccent } from '../catalogues/accents';
import type { PreviewRequest } from '../../voice/voice_replies';
import { activePersona, activeUploadedAvatar, activeVoiceIds } from './derived';
import type { StudioState } from './studio_state';
import { failureText } from './failures';
import { activeAccentSearch, activeVoiceGender, personaVoiceGender } from './voice_requests';
import type { PreviewAudioElement, VoiceServicesPort } from './voice_ports';
import type { VoiceContext } from './voice_road';

export const CUSTOM_VOICE_KEY = 'custom-voice';
export const PREVIEW_UNAVAILABLE_MESSAGE = 'Voice preview is currently unavailable right now.';
export const PREVIEW_FAILED_MESSAGE = 'Voice preview failed';

type PreviewVoice = Omit<PreviewRequest, 'vpsUrl' | 'authToken'>;

/** What a preview plays: a voice the backend speaks, or the user's own clip as it is. */
export type PreviewTarget = { key: string; voice: PreviewVoice } | { key: string; clipUrl: string };

export function personaPreview(persona: Persona, regional: VoiceAccent): PreviewTarget {
  return {
    key: persona.id,
    voice: {
      cartesiaVoiceId: persona.cartesiaVoiceId,
      elevenVoiceId: persona.elevenVoiceId,
      gender: personaVoiceGender(persona, regional),
      text: persona.voiceSampleLine,
    },
  };
}

/** The voice card plays the selected regional voice. */
export function regionalPreview(accent: VoiceAccent): PreviewTarget {
  return {
    key: CUSTOM_VOICE_KEY,
    voice: {
      cartesiaVoiceId: accent.cartesiaVoiceId,
      elevenVoiceId: accent.elevenVoiceId,
      accentSearch: accent.accentSearch,
      gender: accent.gender,
      text: accent.sampleLine,
    },
  };
}

/**
 * The stage pill plays what its label names: the user's sample (its clone once registered, else the
 * clip itself), else the voice in use now (an uploaded avatar's under "custom-voice", else the persona's).
 */
export function activePreview(state: StudioState): PreviewTarget {
  const sample = state.voiceSample;
  const regional = state.regionalVoice;
  if (sample) {
    if (!sample.remoteVoiceId) return { key: CUSTOM_VOICE_KEY, clipUrl: sample.url };
    const voice: PreviewVoice = { voiceId: sample.remoteVoiceId, text: regional.sampleLine };
    if (sample.cartesiaVoiceId) voice.cartesiaVoiceId = sample.cartesiaVoiceId;
    if (sample.elevenVoiceId) voice.elevenVoiceId = sample.elevenVoiceId;
    return { key: CUSTOM_VOICE_KEY, voice };
  }
  const avatar = activeUploadedAvatar(state);
  const persona = activePersona(state);
  if (!avatar && persona && !state.explicitVoice) return personaPreview(persona, regional);
  const ownLine = !avatar && persona ? persona.voiceSampleLine : regional.sampleLine;
  return {
    key: !avatar && persona ? persona.id : CUSTOM_VOICE_KEY,
    voice: {
      ...activeVoiceIds(state),
      accentSearch: activeAccentSearch(state),
      gender: activeVoiceGender(state),
      text: state.explicitVoice?.sampleLine ?? ownLine,
    },
  };
}

/** The pill counts as playing while the selected persona's or the custom voice's preview plays. */
export function isActivePreviewPlaying(state: StudioState): boolean {
  return state.playingPreviewKey === state.personaId || state.playingPreviewKey === CUSTOM_VOICE_KEY;
}

export class VoicePreviews {
  private audio: PreviewAudioElement | null = null;
  private request = 0;

  constructor(
    private readonly host: VoiceContext,
    private readonly services: VoiceServicesPort,
    private readonly createAudio: () => PreviewAudioElement,
  ) {}

  /** The preview element, once one has been made. */
  get element(): PreviewAudioElement | null {
    return this.audio;
  }

  private get state(): StudioState {
    return this.host.store.getSnapshot();
  }

  /** A persona's voice bar: plays its voice, or stops it when that preview is loading or playing. */
  togglePersona(persona: Persona): Promise<void> {
    return this.toggle(personaPreview(persona, this.state.regionalVoice));
  }

  toggleVoiceCard(): Promise<void> {
    return this.toggle(regionalPreview(this.state.regionalVoice));
  }

  /** The stage pill: stops the active preview while one plays, else plays the voice in use. */
  async toggleActive(): Promise<void> {
    const { loadingPreviewKey, personaId } = this.state;
    const loading = loadingPreviewKey === personaId || loadingPreviewKey === CUSTOM_VOICE_KEY;
    if (loading || isActivePreviewPlaying(this.state)) return this.stop();
    return this.play(activePreview(this.state));
  }

  private async toggle(target: PreviewTarget): Promise<void> {
    const { playingPreviewKey, loadingPreviewKey } = this.state;
    if (playingPreviewKey === target.key || loadingPreviewKey === target.key) return this.stop();
    return this.play(target);
  }

  stop(): void {
    this.request += 1;
    this.silence();
    this.host.store.update({ playingPreviewKey: null, loadingPreviewKey: null });
  }

  private silence(): void {
    if (!this.audio) return;
    this.audio.onended = null;
    this.audio.onerror = null;
    try {
      this.audio.pause();
    } catch {
      // An element that never played cannot be paused on some platforms.
    }
  }

  async play(target: PreviewTarget): Promise<void> {
    const request = ++this.request;
    this.silence();
    if ('clipUrl' in target) return this.startPlaying(request, target.key, target.clipUrl);
    this.host.store.update({ loadingPreviewKey: target.key, playingPreviewKey: null });
    const { settings, accessToken } = this.state;
    try {
      const preview = await this.services.previewVoice({
        vpsUrl: settings.vpsUrl,
        authToken: accessToken,
        ...target.voice,
      });
      if (request !== this.request) return;
      this.host.store.update({ loadingPreviewKey: null });
      if (preview.dataUrl) return this.startPlaying(request, target.key, preview.dataUrl);
      this.host.notify(preview.warning || PREVIEW_UNAVAILABLE_MESSAGE, 'error');
    } catch (error) {
      if (request !== this.request) return;
      this.host.store.update({ loadingPreviewKey: null });
      this.host.notify(failureText(error, PREVIEW_FAILED_MESSAGE), 'error');
    }
  }

  private async startPlaying(request: number, key: string, url: string): Promise<void> {
    this.audio ??= this.createAudio();
    const audio = this.audio;
    const ended = () => {
      if (request === this.request) this.host.store.update({ playingPreviewKey: null });
    };
    audio.onended = ended;
    audio.onerror = ended;
    audio.src = url;
    audio.currentTime = 0;
    this.host.store.update({ playingPreviewKey: key, loadingPreviewKey: null });
    try {
      await audio.play();
    } catch {
      ended();
    }
  }
}
