import { describe, expect, it } from 'vitest';
import { findPersona } from '../catalogues/personas';
import { SCENE_BACKGROUNDS } from '../catalogues/scenes';
import { DEFAULT_SETTINGS } from '../settings/studio_settings';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import { findAccentById } from '../catalogues/accents';
import {
  activeVoiceIds,
  activeVoiceLabel,
  avatarSourceFor,
  backgroundImage,
  backgroundLabel,
  backgroundPrompt,
  chosenEffect,
  chosenScene,
} from './derived';
import { initialStudioState, type StudioState } from './studio_state';

const upload: UploadedAvatar = {
  id: 'av-1',
  name: 'me.png',
  dataUrl: 'data:image/png;base64,AA',
  voiceGender: 'male',
  cartesiaVoiceId: 'cart-upload',
  elevenVoiceId: '',
  voiceLabel: '',
  voiceRegion: 'Irish (IE)',
};

function state(patch: Partial<StudioState> = {}): StudioState {
  return { ...initialStudioState({ settings: DEFAULT_SETTINGS, uploadedAvatars: [upload], roomCode: 'X' }), ...patch };
}

const sarah = findAccentById('rv-us-f')!;
const callum = findAccentById('rv-ie-m')!;
const anchor = findPersona('demo-anchor')!;
const office = SCENE_BACKGROUNDS[0];
const penthouse = SCENE_BACKGROUNDS[9];
const custom = { name: 'My very own living room.jpg', dataUrl: 'data:image/jpeg;base64,BB' };

describe('background values', () => {
  it.each([
    ['off', {}, null, null, 'Off'],
    ['off with a custom picture', { customBackground: custom }, null, null, 'Off'],
    ['a scene', { backgroundEnabled: true, sceneId: penthouse.id }, penthouse.prompt, null, 'Luxury Penthouse'],
    ['a custom picture', { backgroundEnabled: true, customBackground: custom }, null, custom.dataUrl, 'My very own li'],
    ['an unknown scene', { backgroundEnabled: true, sceneId: 'bg-gone' }, office.prompt, null, 'Executive Office'],
  ])('%s', (_case, patch, prompt, image, label) => {
    const current = state(patch);
    expect(backgroundPrompt(current)).toBe(prompt);
    expect(backgroundImage(current)).toBe(image);
    expect(backgroundLabel(current)).toBe(label);
  });

  it('resolves unknown effect and scene ids to the first rows', () => {
    expect(chosenEffect(state({ effectId: 'fx-gone' })).id).toBe('fx-none');
    expect(chosenScene(state({ sceneId: '' })).id).toBe('bg-exec-office');
  });
});

describe('active voice', () => {
  it.each([
    ['the persona', {}, anchor.cartesiaVoiceId, anchor.elevenVoiceId, 'Adam'],
    [
      'an explicit choice',
      { explicitVoice: callum },
      callum.cartesiaVoiceId,
      callum.elevenVoiceId,
      'Callum (Irish (IE))',
    ],
    [
      'an uploaded avatar with gaps',
      { activeAvatarId: 'av-1' },
      'cart-upload',
      sarah.elevenVoiceId,
      'Sarah (Irish (IE))',
    ],
    [
      'an explicit choice over an upload',
      { activeAvatarId: 'av-1', explicitVoice: callum },
      callum.cartesiaVoiceId,
      callum.elevenVoiceId,
      'Callum (Irish (IE))',
    ],
    ['no persona at all', { personaId: 'gone' }, sarah.cartesiaVoiceId, sarah.elevenVoiceId, 'Sarah'],
  ])('comes from %s', (_case, patch, cartesia, eleven, label) => {
    const current = state(patch);
    expect(activeVoiceIds(current)).toEqual({ cartesiaVoiceId: cartesia, elevenVoiceId: eleven });
    expect(activeVoiceLabel(current)).toBe(label);
  });
});

describe('avatar source for engines', () => {
  const file = new Blob(['png']);
  it.each([
    ['the persona portrait at the own origin', {}, 'http://127.0.0.1:4173/personas/marcus.jpg'],
    ['the upload data URL', { activeAvatarId: 'av-1' }, upload.dataUrl],
    ['the upload file', { activeAvatarId: 'av-1', uploadedAvatars: [{ ...upload, file }] }, file],
    ['nothing', { personaId: 'gone' }, null],
    ['nothing for an upload no longer listed', { activeAvatarId: 'av-9', personaId: 'gone' }, null],
  ])('is %s', (_case, patch, expected) => {
    expect(avatarSourceFor(state(patch), 'http://127.0.0.1:4173')).toBe(expected);
  });
});
