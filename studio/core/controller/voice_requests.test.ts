import { describe, expect, it } from 'vitest';
import { findPersona } from '../catalogues/personas';
import { DEFAULT_SETTINGS } from '../settings/studio_settings';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import { findAccentById, type VoiceAccent } from '../catalogues/accents';
import type { VoiceSample } from '../../voice/voice_sample';
import { initialStudioState, type StudioState } from './studio_state';
import { accentNoticeKey, conversionVoice, speechVoice } from './voice_requests';

const accent = (id: string): VoiceAccent => findAccentById(id)!;
const persona = (id: string) => findPersona(id)!;

const avatar: UploadedAvatar = {
  id: 'av-1',
  name: 'me.png',
  dataUrl: 'data:image/png;base64,AA==',
  voiceGender: 'female',
  cartesiaVoiceId: 'cart-avatar',
  elevenVoiceId: 'eleven-avatar',
  voiceLabel: 'Sofia',
  voiceRegion: 'Mexican (Latin)',
  voiceAccentSearch: 'mexican',
};

const sample = (registration: Partial<VoiceSample> = {}): VoiceSample => ({
  id: 'voice-1',
  name: 'mine.wav',
  url: 'blob:mine',
  durationSec: 12,
  sizeBytes: 4096,
  file: null,
  ...registration,
});

function stateWith(patch: Partial<StudioState>): StudioState {
  return { ...initialStudioState({ settings: DEFAULT_SETTINGS, uploadedAvatars: [avatar], roomCode: 'X' }), ...patch };
}

const registered = sample({ remoteVoiceId: 'remote-1', cartesiaVoiceId: 'cart-clone', elevenVoiceId: 'eleven-clone' });

describe('voice of conversions and spoken lines', () => {
  it.each([
    {
      name: 'a male persona speaks in its own voice as a male voice',
      patch: { personaId: 'demo-anchor' },
      conversion: { voiceId: persona('demo-anchor').elevenVoiceId, gender: 'male' },
      speech: { cartesiaVoiceId: persona('demo-anchor').cartesiaVoiceId },
    },
    {
      name: 'Camila counts as a male voice even under a female regional voice',
      patch: { personaId: 'demo-pixar', regionalVoice: accent('rv-mx-f') },
      conversion: { voiceId: persona('demo-pixar').elevenVoiceId, accentSearch: 'mexican', gender: 'male' },
      speech: { cartesiaVoiceId: persona('demo-pixar').cartesiaVoiceId },
    },
    {
      name: 'another persona takes the regional voice gender and accent',
      patch: { personaId: 'demo-creator', regionalVoice: accent('rv-ca-m') },
      conversion: { voiceId: persona('demo-creator').elevenVoiceId, accentSearch: 'canadian', gender: 'male' },
      speech: { cartesiaVoiceId: persona('demo-creator').cartesiaVoiceId },
    },
    {
      name: 'an explicit regional choice wins over the persona',
      patch: { personaId: 'demo-anchor', explicitVoice: accent('rv-ca-f'), regionalVoice: accent('rv-ca-f') },
      conversion: { voiceId: accent('rv-ca-f').elevenVoiceId, accentSearch: 'canadian', gender: 'female' },
      speech: { cartesiaVoiceId: accent('rv-ca-f').cartesiaVoiceId },
    },
    {
      name: 'an explicit choice without an accent word sends none, even over an uploaded avatar',
      patch: { activeAvatarId: 'av-1', explicitVoice: accent('rv-us-m') },
      conversion: { voiceId: accent('rv-us-m').elevenVoiceId, gender: 'male' },
      speech: { cartesiaVoiceId: accent('rv-us-m').cartesiaVoiceId },
    },
    {
      name: 'an uploaded avatar speaks with its bound voice',
      patch: { activeAvatarId: 'av-1', personaId: 'demo-anchor' },
      conversion: { voiceId: 'eleven-avatar', accentSearch: 'mexican', gender: 'female' },
      speech: { cartesiaVoiceId: 'cart-avatar' },
    },
    {
      name: 'a registered sample in use speaks with its clone and no accent',
      patch: { voiceSample: registered, useClonedVoice: true, regionalVoice: accent('rv-ca-f') },
      conversion: { voiceId: 'eleven-clone', gender: 'male' },
      speech: { voiceId: 'remote-1' },
    },
    {
      name: 'a registered sample not chosen leaves the avatar voice in use',
      patch: { voiceSample: registered, useClonedVoice: false },
      conversion: { voiceId: persona('demo-anchor').elevenVoiceId, gender: 'male' },
      speech: { cartesiaVoiceId: persona('demo-anchor').cartesiaVoiceId },
    },
    {
      name: 'a chosen sample that is not cloned yet leaves the avatar voice in use',
      patch: { voiceSample: sample(), useClonedVoice: true },
      conversion: { voiceId: persona('demo-anchor').elevenVoiceId, gender: 'male' },
      speech: { cartesiaVoiceId: persona('demo-anchor').cartesiaVoiceId },
    },
  ])('$name', ({ patch, conversion, speech }) => {
    const state = stateWith(patch);
    expect(conversionVoice(state)).toEqual(conversion);
    expect(speechVoice(state)).toEqual(speech);
  });

  it('falls back to the regional voice for an uploaded avatar without ids or a known gender', () => {
    const bare = { ...avatar, cartesiaVoiceId: '', elevenVoiceId: '', voiceGender: '', voiceAccentSearch: undefined };
    const state = stateWith({ uploadedAvatars: [bare], activeAvatarId: 'av-1', regionalVoice: accent('rv-uk-m') });
    expect(conversionVoice(state)).toEqual({
      voiceId: accent('rv-uk-m').elevenVoiceId,
      gender: 'male',
    });
    expect(speechVoice(state)).toEqual({ cartesiaVoiceId: accent('rv-uk-m').cartesiaVoiceId });
  });

  it('keys accent notices by accent and gender together', () => {
    const keys = [
      accentNoticeKey({ accentSearch: 'canadian', gender: 'female' }),
      accentNoticeKey({ accentSearch: 'canadian', gender: 'male' }),
      accentNoticeKey({ accentSearch: 'mexican', gender: 'female' }),
      accentNoticeKey({ gender: 'female' }),
    ];
    expect(new Set(keys).size).toBe(4);
    expect(accentNoticeKey({ accentSearch: 'canadian', gender: 'female', voiceId: 'other' })).toBe(keys[0]);
  });
});
