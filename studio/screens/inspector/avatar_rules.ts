// The Avatars tab's display rules as pure functions of its inputs, so the view only draws them.

import type { Persona } from '../../core/catalogues/personas';
import type { MediaDeviceEntry } from '../../core/controller/studio_state';
import type { UploadedAvatar } from '../../core/settings/uploaded_avatars';
import type { VoiceAccent } from '../../core/catalogues/accents';

/** The voice card's preview key, shared with the controller's preview road. */
export const CUSTOM_VOICE_KEY = 'custom-voice';

/** The chooser takes the three web formats; a drop takes any picture. */
export const AVATAR_CHOOSER_ACCEPT = 'image/png,image/jpeg,image/webp';
export const VOICE_CHOOSER_ACCEPT = 'audio/wav,audio/mpeg,audio/mp4,audio/ogg,.wav,.mp3,.m4a';

export type PreviewState = 'loading' | 'playing' | 'idle';

/** Loading wins over playing, so a restarted preview shows its spinner. */
export function previewState(key: string, playingKey: string | null, loadingKey: string | null): PreviewState {
  if (loadingKey === key) return 'loading';
  if (playingKey === key) return 'playing';
  return 'idle';
}

export interface VoiceBar {
  state: PreviewState;
  label: string;
  tooltip: string;
  /** While playing, the equaliser takes the place of the trailing glyph. */
  equaliser: boolean;
}

export function voiceBar(persona: Persona, playingKey: string | null, loadingKey: string | null): VoiceBar {
  const state = previewState(persona.id, playingKey, loadingKey);
  const playing = playingKey === persona.id;
  const label =
    state === 'loading' ? 'Loading…' : state === 'playing' ? 'Playing · Stop' : `${persona.voiceLabel} Voice`;
  const tooltip = playing
    ? `Stop ${persona.name} voice preview`
    : `Play ${persona.name} (${persona.voiceLabel} human voice)`;
  return { state, label, tooltip, equaliser: state === 'playing' };
}

/** A persona card counts as chosen only while no uploaded avatar is in use. */
export function isPresetSelected(persona: Persona, selectedPresetId: string, activeAvatarId: string | null): boolean {
  return persona.id === selectedPresetId && !activeAvatarId;
}

export interface DeviceOption {
  value: string;
  label: string;
}

/** One option per device, unnamed ones numbered from 1; with none, the system default alone. */
export function deviceOptions(devices: readonly MediaDeviceEntry[], kind: 'Camera' | 'Microphone'): DeviceOption[] {
  if (devices.length === 0) return [{ value: '', label: `Default ${kind}` }];
  return devices.map((device, index) => ({ value: device.deviceId, label: device.label || `${kind} ${index + 1}` }));
}

/** Dropped files that are pictures of any kind; everything else is left out. */
export function droppedImages(files: Iterable<File>): File[] {
  return [...files].filter((file) => file.type.startsWith('image/'));
}

export interface MoveLimits {
  leftDisabled: boolean;
  rightDisabled: boolean;
}

export function moveLimits(index: number, count: number): MoveLimits {
  return { leftDisabled: index <= 0, rightDisabled: index >= count - 1 };
}

export function voiceCardHeading(avatars: readonly UploadedAvatar[], activeAvatarId: string | null): string {
  if (!activeAvatarId) return 'Uploaded Avatar Voice';
  const avatar = avatars.find((entry) => entry.id === activeAvatarId);
  return `Voice · ${avatar?.name.slice(0, 16) || 'Avatar'}`;
}

export function genderWord(accent: VoiceAccent): 'Male' | 'Female' {
  return accent.gender === 'male' ? 'Male' : 'Female';
}

export function voiceUploadButton(accent: VoiceAccent, hasSample: boolean): { label: string; tooltip: string } {
  const word = genderWord(accent);
  return {
    label: hasSample ? `Custom ${word} Voice` : `Upload ${word} Voice`,
    tooltip: `Upload custom ${accent.gender} voice clip (WAV/MP3/M4A)`,
  };
}
