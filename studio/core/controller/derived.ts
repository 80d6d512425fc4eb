// Values computed from the state snapshot. Pure, so views can select them directly and tests can
// feed them hand-made states.

import { hasCloudLiveEngine } from '../backend/provider_availability';
import { effectById, type LookEffect } from '../catalogues/effects';
import { findPersona, type Persona } from '../catalogues/personas';
import { sceneById, type SceneBackground } from '../catalogues/scenes';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import type { AvatarSource } from './engine_slots';
import type { StudioState } from './studio_state';

export const BACKGROUND_OFF_LABEL = 'Off';

export function activeUploadedAvatar(state: StudioState): UploadedAvatar | undefined {
  return state.activeAvatarId ? state.uploadedAvatars.find((avatar) => avatar.id === state.activeAvatarId) : undefined;
}

export function activePersona(state: StudioState): Persona | undefined {
  return findPersona(state.personaId);
}

export function chosenEffect(state: StudioState): LookEffect {
  return effectById(state.effectId);
}

export function chosenScene(state: StudioState): SceneBackground {
  return sceneById(state.sceneId);
}

/** The scene description, only while replacement is on without an uploaded picture. */
export function backgroundPrompt(state: StudioState): string | null {
  return state.backgroundEnabled && !state.customBackground ? chosenScene(state).prompt : null;
}

export function backgroundImage(state: StudioState): string | null {
  return state.backgroundEnabled && state.customBackground ? state.customBackground.dataUrl : null;
}

/**
 * The picture Demo Preview puts behind the person: the uploaded picture, else the chosen scene's
 * own picture; none while replacement is off (the real room).
 */
export function demoBackground(state: StudioState): string | null {
  if (!state.backgroundEnabled) return null;
  return state.customBackground ? state.customBackground.dataUrl : `/scenes/${chosenScene(state).id}.jpg`;
}

export function backgroundLabel(state: StudioState): string {
  if (!state.backgroundEnabled) return BACKGROUND_OFF_LABEL;
  return state.customBackground ? state.customBackground.name.slice(0, 14) : chosenScene(state).name;
}

export interface VoiceIds {
  cartesiaVoiceId: string;
  elevenVoiceId: string;
}

/** The user's explicit choice, else the uploaded avatar's voice, else the persona's, each id falling back to the regional voice. */
export function activeVoiceIds(state: StudioState): VoiceIds {
  const regional = state.regionalVoice;
  if (state.explicitVoice) {
    return { cartesiaVoiceId: state.explicitVoice.cartesiaVoiceId, elevenVoiceId: state.explicitVoice.elevenVoiceId };
  }
  const owner = activeUploadedAvatar(state) ?? activePersona(state);
  return {
    cartesiaVoiceId: owner?.cartesiaVoiceId || regional.cartesiaVoiceId,
    elevenVoiceId: owner?.elevenVoiceId || regional.elevenVoiceId,
  };
}

export function activeVoiceLabel(state: StudioState): string {
  const regional = state.regionalVoice;
  if (state.explicitVoice) return `${state.explicitVoice.name} (${state.explicitVoice.region})`;
  const avatar = activeUploadedAvatar(state);
  if (avatar) return `${avatar.voiceLabel || regional.name} (${avatar.voiceRegion || regional.region})`;
  return activePersona(state)?.voiceLabel || regional.name;
}

/** What live engines receive as the portrait: the upload's file or data URL, else the persona's absolute address. */
export function avatarSourceFor(state: StudioState, origin: string): AvatarSource | null {
  const avatar = activeUploadedAvatar(state);
  if (avatar) return avatar.file ?? avatar.dataUrl;
  const persona = activePersona(state);
  return persona ? origin + persona.imageUrl : null;
}

export function isLive(state: StudioState): boolean {
  return state.telemetry.state === 'live';
}

export function isConnecting(state: StudioState): boolean {
  return state.telemetry.state === 'connecting';
}

/** Whether any cloud live engine is available for this user. */
export function hasCloudEngine(state: StudioState): boolean {
  return hasCloudLiveEngine(state.availability);
}
