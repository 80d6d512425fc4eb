// The user's uploaded portraits: the stored list and the list changes the controller makes. Only
// eight fields are written; the picked file and other in-memory fields do not survive a restart, and
// the portrait is then used through its data URL.

import type { VoiceAccent } from '../catalogues/accents';
import type { KeyValueStore } from './key_value_store';

export const UPLOADED_AVATARS_KEY = 'nuvora.uploaded_avatars.v1';
export const MAX_UPLOADED_AVATARS = 12;

export interface UploadedAvatar {
  id: string;
  name: string;
  dataUrl: string;
  voiceGender: string;
  cartesiaVoiceId: string;
  elevenVoiceId: string;
  voiceLabel: string;
  voiceRegion: string;
  /** In memory only: the picked image file. */
  file?: File | Blob;
  /** In memory only: the accent word of the voice bound at upload or by a later choice. */
  voiceAccentSearch?: string;
}

const PERSISTED_FIELDS = [
  'id',
  'name',
  'dataUrl',
  'voiceGender',
  'cartesiaVoiceId',
  'elevenVoiceId',
  'voiceLabel',
  'voiceRegion',
] as const;

/**
 * The stored list. Entries that are not records (a corrupted list) are dropped, since every view
 * reads fields of each entry.
 */
export function loadUploadedAvatars(store: KeyValueStore): UploadedAvatar[] {
  const text = store.read(UPLOADED_AVATARS_KEY);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (entry): entry is UploadedAvatar => typeof entry === 'object' && entry !== null && !Array.isArray(entry),
    );
  } catch {
    return [];
  }
}

/** The record as written: the eight persisted fields, in their order. */
export function persistedAvatar(avatar: UploadedAvatar): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  for (const field of PERSISTED_FIELDS) record[field] = avatar[field];
  return record;
}

/** Writes the newest twelve; a failed write (quota) is silent and the list stays usable in memory. */
export function saveUploadedAvatars(store: KeyValueStore, avatars: readonly UploadedAvatar[]): void {
  store.write(UPLOADED_AVATARS_KEY, JSON.stringify(avatars.slice(0, MAX_UPLOADED_AVATARS).map(persistedAvatar)));
}

/** "av-", the time in ms, "-" and four base-36 characters. */
export function newAvatarId(nowMs: number, random: () => number = Math.random): string {
  let suffix = '';
  for (let i = 0; i < 4; i += 1)
    suffix += Math.floor(random() * 36)
      .toString(36)
      .slice(-1);
  return `av-${nowMs}-${suffix}`;
}

export type AvatarVoiceFields = Pick<
  UploadedAvatar,
  'voiceGender' | 'cartesiaVoiceId' | 'elevenVoiceId' | 'voiceLabel' | 'voiceRegion' | 'voiceAccentSearch'
>;

export function voiceFieldsOf(accent: VoiceAccent): AvatarVoiceFields {
  return {
    voiceGender: accent.gender,
    cartesiaVoiceId: accent.cartesiaVoiceId,
    elevenVoiceId: accent.elevenVoiceId,
    voiceLabel: accent.name,
    voiceRegion: accent.region,
    voiceAccentSearch: accent.accentSearch,
  };
}

/** The new upload goes to the front; the list is cut to twelve in memory too. */
export function withAddedAvatar(list: readonly UploadedAvatar[], avatar: UploadedAvatar): UploadedAvatar[] {
  return [avatar, ...list].slice(0, MAX_UPLOADED_AVATARS);
}

/** One place up (-1) or down (+1); the same list when the id is unknown or the move leaves the list. */
export function withMovedAvatar(
  list: readonly UploadedAvatar[],
  id: string,
  offset: number,
): readonly UploadedAvatar[] {
  const from = list.findIndex((avatar) => avatar.id === id);
  const to = from + offset;
  if (from < 0 || to < 0 || to >= list.length) return list;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

export function withoutAvatar(list: readonly UploadedAvatar[], id: string): UploadedAvatar[] {
  return list.filter((avatar) => avatar.id !== id);
}

export function withRebindVoice(list: readonly UploadedAvatar[], id: string, accent: VoiceAccent): UploadedAvatar[] {
  return list.map((avatar) => (avatar.id === id ? { ...avatar, ...voiceFieldsOf(accent) } : avatar));
}
