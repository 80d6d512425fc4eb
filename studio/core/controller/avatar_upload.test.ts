import { describe, expect, it, vi } from 'vitest';
import { memoryStore, type KeyValueStore } from '../settings/key_value_store';
import { UPLOADED_AVATARS_KEY } from '../settings/uploaded_avatars';
import { MAX_AVATAR_IMAGE_BYTES } from './avatar_upload';
import { studioForTest } from './studio.fakes';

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
