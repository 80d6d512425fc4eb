import { describe, expect, it } from 'vitest';
import { PERSONAS, findPersona } from '../catalogues/personas';
import { DEFAULT_SETTINGS } from '../settings/studio_settings';
import { findAccentById } from '../catalogues/accents';
import { settle } from '../../voice/voice.fakes';
import { initialStudioState, type StudioState } from './studio_state';
import { CUSTOM_VOICE_KEY, activePreview } from './voice_previews';
import { FakePreviewAudio, FakeVoiceServices } from './voice_road.fakes';
import { studioForTest } from './studio.fakes';

function setup() {
  const services = new FakeVoiceServices();
  const audio = new FakePreviewAudio();
  const { controller } = studioForTest({ voice: { services, createPreviewAudio: () => audio } });
  controller.store.update({ accessToken: 'tok' });
  const keys = () => [controller.state.loadingPreviewKey, controller.state.playingPreviewKey];
  const toasts = () => controller.state.toasts.map((toast) => `${toast.tone}: ${toast.text}`);
  return { controller, services, audio, keys, toasts };
}

const marcus = PERSONAS[0];
const elena = findPersona('demo-creator')!;
const withAudio = (dataUrl: string) => ({ dataUrl, provider: 'local' });

describe('persona voice previews', () => {
  it('loads, plays and clears its key when the clip ends', async () => {
    const { controller, services, audio, keys } = setup();
    void controller.voicePreviews.togglePersona(elena);
    expect(keys()).toEqual([elena.id, null]);
    expect(services.previews[0].request).toEqual({
      vpsUrl: DEFAULT_SETTINGS.vpsUrl,
      authToken: 'tok',
      cartesiaVoiceId: elena.cartesiaVoiceId,
      elevenVoiceId: elena.elevenVoiceId,
      gender: 'female',
      text: elena.voiceSampleLine,
    });
    services.previews[0].reply.resolve(withAudio('data:audio/wav;base64,EL'));
    await settle();
    expect(keys()).toEqual([null, elena.id]);
    expect(audio.played).toEqual(['data:audio/wav;base64,EL']);
    audio.end();
    expect(keys()).toEqual([null, null]);
  });

  it('a second press on the playing persona stops it', async () => {
    const { controller, services, audio, keys } = setup();
    void controller.voicePreviews.togglePersona(marcus);
    services.previews[0].reply.resolve(withAudio('data:a'));
    await settle();
    await controller.voicePreviews.togglePersona(marcus);
    expect(keys()).toEqual([null, null]);
    expect(audio.pauses).toBeGreaterThan(0);
    expect(services.previews).toHaveLength(1);
  });

  it('only the newest of two quick presses plays', async () => {
    const { controller, services, audio, keys } = setup();
    void controller.voicePreviews.togglePersona(marcus);
    void controller.voicePreviews.togglePersona(elena);
    services.previews[1].reply.resolve(withAudio('data:elena'));
    services.previews[0].reply.resolve(withAudio('data:marcus'));
    await settle();
    expect(audio.played).toEqual(['data:elena']);
    expect(keys()).toEqual([null, elena.id]);
  });

  it.each([
    { reply: { dataUrl: null, provider: 'x', warning: 'Voice quota reached' }, toast: 'error: Voice quota reached' },
    { reply: { dataUrl: null, provider: 'x' }, toast: 'error: Voice preview is currently unavailable right now.' },
  ])('a reply without audio is shown: $toast', async ({ reply, toast }) => {
    const { controller, services, audio, keys, toasts } = setup();
    void controller.voicePreviews.togglePersona(marcus);
    services.previews[0].reply.resolve(reply);
    await settle();
    expect(toasts()).toEqual([toast]);
    expect(keys()).toEqual([null, null]);
    expect(audio.played).toEqual([]);
  });

  it.each([
    { error: new Error('Field "text" is empty'), toast: 'error: Field "text" is empty' },
    { error: {}, toast: 'error: Voice preview failed' },
  ])('a failure is shown: $toast', async ({ error, toast }) => {
    const { controller, services, keys, toasts } = setup();
    void controller.voicePreviews.togglePersona(marcus);
    services.previews[0].reply.reject(error);
    await settle();
    expect(toasts()).toEqual([toast]);
    expect(keys()).toEqual([null, null]);
  });

  it('a refused playback clears the playing key', async () => {
    const { controller, services, audio, keys } = setup();
    audio.refuse = true;
    void controller.voicePreviews.togglePersona(marcus);
    services.previews[0].reply.resolve(withAudio('data:a'));
    await settle();
    expect(keys()).toEqual([null, null]);
  });
});

describe('voice card and stage pill', () => {
  it('the voice card plays the selected regional voice under the custom-voice key', async () => {
    const { controller, services, keys } = setup();
    const canadian = findAccentById('rv-ca-m')!;
    controller.selectRegionalVoice(canadian);
    void controller.voicePreviews.toggleVoiceCard();
    expect(keys()).toEqual([CUSTOM_VOICE_KEY, null]);
    expect(services.previews[0].request).toMatchObject({
      cartesiaVoiceId: canadian.cartesiaVoiceId,
      elevenVoiceId: canadian.elevenVoiceId,
      accentSearch: 'canadian',
      gender: 'male',
      text: canadian.sampleLine,
    });
  });

  it('the pill stops the selected persona preview, which the persona bar started', async () => {
    const { controller, services, keys } = setup();
    void controller.voicePreviews.togglePersona(marcus);
    services.previews[0].reply.resolve(withAudio('data:a'));
    await settle();
    await controller.voicePreviews.toggleActive();
    expect(keys()).toEqual([null, null]);
    expect(services.previews).toHaveLength(1);
  });

  it('the pill plays an unregistered sample clip as it is, without the backend', async () => {
    const { controller, services, audio, keys } = setup();
    controller.store.update({
      voiceSample: { id: 'v', name: 'me.wav', url: 'blob:me', durationSec: 3, sizeBytes: 10, file: null },
    });
    await controller.voicePreviews.toggleActive();
    expect(services.previews).toHaveLength(0);
    expect(audio.played).toEqual(['blob:me']);
    expect(keys()).toEqual([null, CUSTOM_VOICE_KEY]);
  });
});

describe('what the stage pill plays', () => {
  const base = initialStudioState({ settings: DEFAULT_SETTINGS, uploadedAvatars: [], roomCode: 'X' });
  const state = (patch: Partial<StudioState>): StudioState => ({ ...base, ...patch });
  const canadian = findAccentById('rv-ca-f')!;

  it.each([
    {
      name: 'the persona in use',
      patch: {},
      target: { key: marcus.id, voice: expect.objectContaining({ text: marcus.voiceSampleLine, gender: 'male' }) },
    },
    {
      name: 'an explicit regional voice under the persona key',
      patch: { explicitVoice: canadian, regionalVoice: canadian },
      target: {
        key: marcus.id,
        voice: expect.objectContaining({
          elevenVoiceId: canadian.elevenVoiceId,
          accentSearch: 'canadian',
          text: canadian.sampleLine,
        }),
      },
    },
    {
      name: 'a registered sample through its clone',
      patch: {
        voiceSample: {
          id: 'v',
          name: 'me.wav',
          url: 'blob:me',
          durationSec: 3,
          sizeBytes: 1,
          file: null,
          remoteVoiceId: 'r1',
          elevenVoiceId: 'e1',
        },
      },
      target: {
        key: CUSTOM_VOICE_KEY,
        voice: { voiceId: 'r1', elevenVoiceId: 'e1', text: base.regionalVoice.sampleLine },
      },
    },
  ])('$name', ({ patch, target }) => {
    expect(activePreview(state(patch))).toEqual(target);
  });
});
