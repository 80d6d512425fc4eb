import { describe, expect, it, vi } from 'vitest';
import { memoryStore, type KeyValueStore } from '../settings/key_value_store';
import { UPLOADED_AVATARS_KEY } from '../settings/uploaded_avatars';
import { MAX_AVATAR_IMAGE_BYTES } from './avatar_upload';
import { studioForTest } from './studio.fakes';
import type { StudioController } from './studio_controller';

function setup(storage: KeyValueStore = memoryStore()) {
  const readFileAsDataUrl = vi.fn(
    async (file: Blob) => `data:${file.type};base64,${btoa(await file.slice(0, 8).text())}`,
  );
  const { controller } = studioForTest({ storage, random: Math.random, readFileAsDataUrl });
  return { controller, readFileAsDataUrl };
}

const picture = (name: string, bytes: number) => new File([new Uint8Array(bytes)], name, { type: 'image/jpeg' });

describe('picture size', () => {
  it.each([
    ['at the limit', MAX_AVATAR_IMAGE_BYTES, true],
    ['one byte over', MAX_AVATAR_IMAGE_BYTES + 1, false],
  ])('a file %s is taken: %s', async (_, bytes, taken) => {
    const storage = memoryStore();
    const { controller, readFileAsDataUrl } = setup(storage);
    await controller.uploadAvatar(picture('camera.jpg', bytes));
    expect(controller.state.uploadedAvatars.length).toBe(taken ? 1 : 0);
    expect(storage.values.has(UPLOADED_AVATARS_KEY)).toBe(taken);
    expect(readFileAsDataUrl).toHaveBeenCalledTimes(taken ? 1 : 0);
    if (!taken)
      expect(controller.state.toasts.at(-1)).toMatchObject({
        text: 'camera.jpg is too large for an avatar (over 10 MB)',
        tone: 'error',
      });
  });
});

describe('full storage', () => {
  it('keeps every change usable for the run without a message', async () => {
    const refusing: KeyValueStore = { read: () => null, write: vi.fn(() => false) };
    const { controller } = setup(refusing);
    await controller.uploadAvatar(picture('one.jpg', 10));
    await controller.uploadAvatar(picture('two.jpg', 10));
    const [second, first] = controller.state.uploadedAvatars;
    controller.moveUploadedAvatar(first.id, -1);
    void controller.selectUploadedAvatar(second);
    expect(controller.state.uploadedAvatars.map((avatar) => avatar.name)).toEqual(['one.jpg', 'two.jpg']);
    expect(controller.state.toasts.filter((toast) => toast.tone === 'error')).toEqual([]);
    expect(refusing.write).toHaveBeenCalledTimes(3);
  });
});

describe('files that are not pictures', () => {
  const notes = new File(['just some notes'], 'notes.txt', { type: 'text/plain' });
  const cutOff = new File(['broken\x89PNG'], 'cut-off.png', { type: 'image/png' });
  const places = [
    [
      'an uploaded avatar',
      (c: StudioController, f: File) => c.uploadAvatar(f),
      (c: StudioController) => c.state.uploadedAvatars.length,
    ],
    [
      'a room photo',
      (c: StudioController, f: File) => c.uploadCustomBackground(f),
      (c: StudioController) => (c.state.customBackground ? 1 : 0),
    ],
  ] as const;

  it.each(
    places.flatMap(([place, upload, stored]) => [notes, cutOff].map((file) => [place, file, upload, stored] as const)),
  )('%s refuses %o with a clear error and stores nothing', async (_place, file, upload, stored) => {
    const storage = memoryStore();
    const { controller } = setup(storage);
    await upload(controller, file);
    expect(stored(controller)).toBe(0);
    expect(storage.values.has(UPLOADED_AVATARS_KEY)).toBe(false);
    expect(controller.state.toasts.map((toast) => [toast.text, toast.tone])).toEqual([
      [`${file.name} is not a picture Nuvora can read. Choose a PNG, JPEG or WebP image.`, 'error'],
    ]);
  });
});

describe('stored avatars at start', () => {
  const stored = (id: string, bytes: string) => ({
    id,
    name: `${id}.png`,
    dataUrl: `data:image/png;base64,${btoa(bytes)}`,
    voiceGender: 'female',
    cartesiaVoiceId: '',
    elevenVoiceId: '',
    voiceLabel: '',
    voiceRegion: '',
  });

  it('drops the ones that no longer decode, with one info toast, and forgets them', async () => {
    const storage = memoryStore({
      [UPLOADED_AVATARS_KEY]: JSON.stringify([
        stored('a', 'PNG a'),
        stored('b', 'broken b'),
        stored('c', 'PNG c'),
        stored('d', 'broken d'),
      ]),
    });
    const { controller } = setup(storage);
    void controller.selectUploadedAvatar(controller.state.uploadedAvatars[1]);
    controller.start();
    await vi.waitFor(() => expect(controller.state.uploadedAvatars.map((a) => a.id)).toEqual(['a', 'c']));
    expect(controller.state.activeAvatarId).toBeNull();
    const infos = controller.state.toasts.filter((toast) => toast.tone === 'info');
    expect(infos.map((toast) => toast.text)).toEqual(['2 saved avatars no longer open as pictures and were removed.']);
    const kept = JSON.parse(storage.values.get(UPLOADED_AVATARS_KEY)!) as { id: string }[];
    expect(kept.map((avatar) => avatar.id)).toEqual(['a', 'c']);
  });

  it('says nothing and writes nothing when every stored avatar decodes', async () => {
    const write = vi.fn(() => true);
    const list = JSON.stringify([stored('a', 'PNG a')]);
    const { controller } = setup({ read: (key) => (key === UPLOADED_AVATARS_KEY ? list : null), write });
    controller.start();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(controller.state.uploadedAvatars).toHaveLength(1);
    expect(controller.state.toasts.filter((toast) => toast.tone === 'info')).toEqual([]);
    expect(write).not.toHaveBeenCalled();
  });
});
