import { describe, expect, it } from 'vitest';
import { PERSONAS, findPersona } from '../catalogues/personas';
import { SCENE_BACKGROUNDS } from '../catalogues/scenes';
import { memoryStore } from '../settings/key_value_store';
import { UPLOADED_AVATARS_KEY } from '../settings/uploaded_avatars';
import { findAccentById } from '../catalogues/accents';
import { UPLOADED_AVATAR_PROMPT } from './selection';
import { studioForTest } from './studio.fakes';

function setup(stored: object[] = []) {
  const storage = memoryStore({ [UPLOADED_AVATARS_KEY]: JSON.stringify(stored) });
  const { controller } = studioForTest({ storage, random: () => 0 });
  const stored_ = () => JSON.parse(storage.values.get(UPLOADED_AVATARS_KEY)!) as Record<string, unknown>[];
  const lastToast = () => controller.state.toasts.at(-1);
  return { controller, stored: stored_, lastToast };
}

const record = (id: string) => ({
  id,
  name: `${id}.png`,
  dataUrl: `data:image/png;base64,${id}`,
  voiceGender: 'female',
  cartesiaVoiceId: '',
  elevenVoiceId: '',
  voiceLabel: '',
  voiceRegion: '',
});

describe('persona choice', () => {
  it.each([
    ['demo-director', 'rv-za-m'],
    ['demo-creator', 'rv-us-f'],
    ['demo-keynote', 'rv-ie-m'],
    ['demo-cyber', 'rv-ie-m'],
  ])('%s leaves the regional voice at %s', (id, accent) => {
    const { controller } = setup();
    controller.selectRegionalVoice(findAccentById('rv-ie-m')!);
    const persona = findPersona(id)!;
    void controller.selectPersona(persona);
    expect(controller.state).toMatchObject({ personaId: id, prompt: persona.prompt, explicitVoice: null });
    expect(controller.state.regionalVoice.id).toBe(accent);
  });

  it('replaces an uploaded avatar in use', () => {
    const { controller } = setup([record('av-1')]);
    void controller.selectUploadedAvatar(controller.state.uploadedAvatars[0]);
    void controller.selectPersona(PERSONAS[1]);
    expect(controller.state.activeAvatarId).toBeNull();
  });
});

describe('uploaded avatars', () => {
  it('puts an upload first with the selected voice and writes it without the file', async () => {
    const { controller, stored } = setup([record('av-old')]);
    controller.selectRegionalVoice(findAccentById('rv-au-m')!);
    await controller.uploadAvatar(new File(['hi'], 'me.png', { type: 'image/png' }));
    const [added] = controller.state.uploadedAvatars;
    expect(added).toMatchObject({
      id: 'av-1700000000000-0000',
      name: 'me.png',
      dataUrl: 'data:image/png;base64,aGk=',
      voiceGender: 'male',
      voiceLabel: 'Charlie',
      voiceRegion: 'Australian (AU)',
    });
    expect(added.file).toBeInstanceOf(File);
    expect(stored().map((entry) => entry.id)).toEqual(['av-1700000000000-0000', 'av-old']);
    expect(stored()[0]).not.toHaveProperty('file');
  });

  it('selects an upload with the reference prompt and a notice', () => {
    const { controller, lastToast } = setup([record('av-1')]);
    void controller.selectUploadedAvatar(controller.state.uploadedAvatars[0]);
    expect(controller.state).toMatchObject({ activeAvatarId: 'av-1', prompt: UPLOADED_AVATAR_PROMPT });
    expect(lastToast()).toMatchObject({ text: 'Active avatar: av-1.png', tone: 'success' });
  });

  it('moves and removes uploads, writing each new list', () => {
    const { controller, stored } = setup([record('a'), record('b'), record('c')]);
    controller.moveUploadedAvatar('c', -1);
    expect(stored().map((entry) => entry.id)).toEqual(['a', 'c', 'b']);
    controller.moveUploadedAvatar('a', -1);
    expect(controller.state.uploadedAvatars.map((entry) => entry.id)).toEqual(['a', 'c', 'b']);
    controller.removeUploadedAvatar('c');
    expect(stored().map((entry) => entry.id)).toEqual(['a', 'b']);
    expect(controller.state.toasts).toEqual([]);
  });

  it('falls back to the first persona when the upload in use is removed', () => {
    const { controller, lastToast } = setup([record('a')]);
    void controller.selectPersona(PERSONAS[3]);
    void controller.selectUploadedAvatar(controller.state.uploadedAvatars[0]);
    controller.removeUploadedAvatar('a');
    expect(controller.state).toMatchObject({
      activeAvatarId: null,
      personaId: 'demo-anchor',
      prompt: PERSONAS[0].prompt,
    });
    expect(lastToast()).toMatchObject({ text: 'Removed uploaded avatar', tone: 'info' });
  });

  it('binds a voice chosen while an upload is in use to that upload', () => {
    const { controller, stored } = setup([record('a'), record('b')]);
    void controller.selectUploadedAvatar(controller.state.uploadedAvatars[1]);
    const lily = findAccentById('rv-uk2-f')!;
    controller.selectRegionalVoice(lily);
    expect(stored()[1]).toMatchObject({
      voiceGender: 'female',
      cartesiaVoiceId: lily.cartesiaVoiceId,
      elevenVoiceId: lily.elevenVoiceId,
      voiceLabel: 'Lily',
      voiceRegion: 'British (London)',
    });
    expect(stored()[0]).toMatchObject({ voiceLabel: '' });
  });

  it('reports a picture that cannot be read and keeps the list', async () => {
    const { controller: broken } = studioForTest({
      readFileAsDataUrl: () => Promise.reject(new Error('unreadable')),
    });
    await broken.uploadAvatar(new File([''], 'x.png'));
    expect(broken.state.uploadedAvatars).toEqual([]);
    expect(broken.state.toasts.at(-1)).toMatchObject({
      text: 'x.png is not a picture Nuvora can read. Choose a PNG, JPEG or WebP image.',
      tone: 'error',
    });
  });
});

describe('background choice', () => {
  const yacht = SCENE_BACKGROUNDS[11];
  it('turns replacement on with a scene and announces it for the next session', () => {
    const { controller, lastToast } = setup();
    void controller.setCustomBackground({ name: 'room.jpg', dataUrl: 'data:image/jpeg;base64,AA' });
    controller.setSceneCategory('luxury');
    void controller.chooseScene(yacht);
    expect(controller.state).toMatchObject({ backgroundEnabled: true, sceneId: yacht.id, customBackground: null });
    expect(lastToast()?.text).toBe('Virtual background set: Private Yacht Lounge (applies on Go Live)');
    void controller.setBackgroundEnabled(false);
    expect(lastToast()?.text).toBe('Virtual background off — using your real room');
  });

  it('turns a picked room photo into the background, labelled by its name cut to 14 characters', async () => {
    const { controller, lastToast } = setup();
    await controller.uploadCustomBackground(new File(['jpg'], 'Grandmas-kitchen.jpg', { type: 'image/jpeg' }));
    expect(controller.state.customBackground).toEqual({
      name: 'Grandmas-kitchen.jpg',
      dataUrl: 'data:image/jpeg;base64,anBn',
    });
    expect(controller.state.backgroundEnabled).toBe(true);
    expect(lastToast()?.text).toBe('Virtual background set: Grandmas-kitch (applies on Go Live)');
  });
});
