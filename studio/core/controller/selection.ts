// Selection changes as pure transitions: each returns the state patch, whether the uploaded-avatar
// list must be written back, and the notification to show. The controller applies them.

import type { LookEffect } from '../catalogues/effects';
import { DEFAULT_PERSONA, type Persona } from '../catalogues/personas';
import type { SceneBackground } from '../catalogues/scenes';
import { pairedAccentOf } from '../catalogues/voice_pairing';
import {
  withAddedAvatar,
  withMovedAvatar,
  withRebindVoice,
  withoutAvatar,
  type UploadedAvatar,
} from '../settings/uploaded_avatars';
import type { VoiceAccent } from '../catalogues/accents';
import { backgroundLabel } from './derived';
import type { CustomBackground, StudioState, ToastTone } from './studio_state';

export const UPLOADED_AVATAR_PROMPT =
  'Transform the person seamlessly to match the uploaded reference avatar, photorealistic lighting, accurate lip sync and natural expressions';

export interface Transition {
  patch: Partial<StudioState>;
  saveAvatars?: boolean;
  toast?: { text: string; tone: ToastTone };
}

/** A persona replaces the prompt and brings its own regional voice when one shares its Cartesia voice. */
export function selectPersona(state: StudioState, persona: Persona): Transition {
  return {
    patch: {
      personaId: persona.id,
      activeAvatarId: null,
      prompt: persona.prompt,
      explicitVoice: null,
      regionalVoice: pairedAccentOf(persona) ?? state.regionalVoice,
    },
  };
}

export function selectUploadedAvatar(_state: StudioState, avatar: UploadedAvatar): Transition {
  return {
    patch: { activeAvatarId: avatar.id, prompt: UPLOADED_AVATAR_PROMPT },
    toast: { text: `Active avatar: ${avatar.name}`, tone: 'success' },
  };
}

export function addUploadedAvatar(state: StudioState, avatar: UploadedAvatar): Transition {
  return { patch: { uploadedAvatars: withAddedAvatar(state.uploadedAvatars, avatar) }, saveAvatars: true };
}

export function moveUploadedAvatar(state: StudioState, id: string, offset: number): Transition {
  const moved = withMovedAvatar(state.uploadedAvatars, id, offset);
  return moved === state.uploadedAvatars ? { patch: {} } : { patch: { uploadedAvatars: moved }, saveAvatars: true };
}

/** Removing the avatar in use falls back to the first persona. */
export function removeUploadedAvatar(state: StudioState, id: string): Transition {
  const uploadedAvatars = withoutAvatar(state.uploadedAvatars, id);
  if (state.activeAvatarId !== id) return { patch: { uploadedAvatars }, saveAvatars: true };
  return {
    patch: { uploadedAvatars, activeAvatarId: null, personaId: DEFAULT_PERSONA.id, prompt: DEFAULT_PERSONA.prompt },
    saveAvatars: true,
    toast: { text: 'Removed uploaded avatar', tone: 'info' },
  };
}

/** Stored avatars that no longer decode leave the list, with one note for all of them. */
export function dropUnreadableAvatars(state: StudioState, ids: readonly string[]): Transition {
  const uploadedAvatars = state.uploadedAvatars.filter((avatar) => !ids.includes(avatar.id));
  const count = state.uploadedAvatars.length - uploadedAvatars.length;
  const text =
    count === 1
      ? 'One saved avatar no longer opens as a picture and was removed.'
      : `${count} saved avatars no longer open as pictures and were removed.`;
  const activeGone = state.activeAvatarId !== null && ids.includes(state.activeAvatarId);
  const fallback = activeGone
    ? { activeAvatarId: null, personaId: DEFAULT_PERSONA.id, prompt: DEFAULT_PERSONA.prompt }
    : {};
  return { patch: { uploadedAvatars, ...fallback }, saveAvatars: true, toast: { text, tone: 'info' } };
}

/** The user's own voice choice; an uploaded avatar in use takes it as its bound voice. */
export function selectRegionalVoice(state: StudioState, accent: VoiceAccent): Transition {
  const patch: Partial<StudioState> = { regionalVoice: accent, explicitVoice: accent };
  const active = state.activeAvatarId;
  if (!active || !state.uploadedAvatars.some((avatar) => avatar.id === active)) return { patch };
  return {
    patch: { ...patch, uploadedAvatars: withRebindVoice(state.uploadedAvatars, active, accent) },
    saveAvatars: true,
  };
}

export function selectEffect(_state: StudioState, effect: LookEffect): Transition {
  return { patch: { effectId: effect.id }, toast: { text: `Effect selected: ${effect.name}`, tone: 'info' } };
}

function backgroundNotice(next: StudioState): Transition['toast'] {
  return next.backgroundEnabled
    ? { text: `Virtual background set: ${backgroundLabel(next)} (applies on Go Live)`, tone: 'info' }
    : { text: 'Virtual background off — using your real room', tone: 'info' };
}

function backgroundChange(state: StudioState, patch: Partial<StudioState>): Transition {
  return { patch, toast: backgroundNotice({ ...state, ...patch }) };
}

/** A scene chip turns replacement on with that scene in place of any uploaded picture. */
export function chooseScene(state: StudioState, scene: SceneBackground): Transition {
  return backgroundChange(state, { sceneId: scene.id, backgroundEnabled: true, customBackground: null });
}

export function setBackgroundEnabled(state: StudioState, enabled: boolean): Transition {
  return backgroundChange(state, { backgroundEnabled: enabled });
}

export function setCustomBackground(state: StudioState, background: CustomBackground): Transition {
  return backgroundChange(state, { customBackground: background, backgroundEnabled: true });
}
