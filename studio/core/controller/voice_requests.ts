// Which voice each backend voice call speaks with, read from the state. Pure, so each rule of the
// voice choice (cloned sample, explicit regional choice, uploaded avatar, persona) is checked alone.

import type { Persona } from '../catalogues/personas';
import type { VoiceAccent, VoiceGender } from '../catalogues/accents';
import { activePersona, activeUploadedAvatar, activeVoiceIds } from './derived';
import type { StudioState } from './studio_state';

/** Personas whose portraits speak with a male voice whatever regional voice is selected. */
export const MALE_VOICE_PERSONAS: ReadonlySet<string> = new Set(['demo-anchor', 'demo-pixar', 'demo-director']);

/** Voice and accent fields of a speech-to-speech request. */
export interface ConversionVoice {
  voiceId?: string;
  accentSearch?: string;
  gender?: VoiceGender;
}

/** Voice fields of a speak-text request. */
export interface SpeechVoice {
  voiceId?: string;
  cartesiaVoiceId?: string;
}

function asGender(value: string | undefined): VoiceGender | undefined {
  return value === 'female' || value === 'male' ? value : undefined;
}

/** The user's registered sample speaks only once the backend has cloned it and the user picked it. */
export function clonedVoiceInUse(state: StudioState): boolean {
  return state.useClonedVoice && Boolean(state.voiceSample?.remoteVoiceId);
}

export function personaVoiceGender(persona: Persona, fallback: VoiceAccent): VoiceGender {
  return MALE_VOICE_PERSONAS.has(persona.id) ? 'male' : fallback.gender;
}

/** The explicit choice's gender, else the uploaded avatar's, else the persona's rule, else the regional voice's. */
export function activeVoiceGender(state: StudioState): VoiceGender {
  if (state.explicitVoice) return state.explicitVoice.gender;
  const avatar = activeUploadedAvatar(state);
  if (avatar) return asGender(avatar.voiceGender) ?? state.regionalVoice.gender;
  const persona = activePersona(state);
  return persona ? personaVoiceGender(persona, state.regionalVoice) : state.regionalVoice.gender;
}

/** The accent word of the explicit choice, else of the uploaded avatar's voice, else of the regional voice. */
export function activeAccentSearch(state: StudioState): string | undefined {
  if (state.explicitVoice) return state.explicitVoice.accentSearch;
  const avatar = activeUploadedAvatar(state);
  if (avatar) return avatar.voiceAccentSearch;
  return state.regionalVoice.accentSearch;
}

export function conversionVoice(state: StudioState): ConversionVoice {
  const cloned = clonedVoiceInUse(state);
  const voiceId = cloned ? state.voiceSample?.elevenVoiceId : activeVoiceIds(state).elevenVoiceId;
  const accentSearch = cloned ? undefined : activeAccentSearch(state);
  const voice: ConversionVoice = { gender: activeVoiceGender(state) };
  if (voiceId) voice.voiceId = voiceId;
  if (accentSearch) voice.accentSearch = accentSearch;
  return voice;
}

export function speechVoice(state: StudioState): SpeechVoice {
  if (clonedVoiceInUse(state)) return { voiceId: state.voiceSample?.remoteVoiceId };
  const { cartesiaVoiceId } = activeVoiceIds(state);
  return cartesiaVoiceId ? { cartesiaVoiceId } : {};
}

/** Accent notices are shown once for each accent and gender the user speaks through. */
export function accentNoticeKey(voice: ConversionVoice): string {
  return `${voice.accentSearch ?? ''}|${voice.gender ?? ''}`;
}
