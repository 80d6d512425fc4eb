import { describe, expect, it } from 'vitest';
import { findAccentById } from '../catalogues/accents';
import { memoryStore, webStorageStore } from './key_value_store';
import { DEFAULT_SETTINGS, SETTINGS_KEY, loadSettings, saveSettings } from './studio_settings';
import {
  UPLOADED_AVATARS_KEY,
  loadUploadedAvatars,
  newAvatarId,
  saveUploadedAvatars,
  withAddedAvatar,
  withMovedAvatar,
  withRebindVoice,
  withoutAvatar,
  type UploadedAvatar,
} from './uploaded_avatars';

function avatar(id: string, extra: Partial<UploadedAvatar> = {}): UploadedAvatar {
  return {
    id,
    name: `${id}.png`,
    dataUrl: `data:image/png;base64,${id}`,
    voiceGender: 'female',
    cartesiaVoiceId: 'c',
    elevenVoiceId: 'e',
    voiceLabel: 'Sarah',
    voiceRegion: 'American (Natural)',
    ...extra,
  };
}

describe('settings', () => {
  it('defaults to the local studio server and the lucy-2.6 model', () => {
    expect(loadSettings(memoryStore())).toEqual({
      decartApiKey: '',
      decartModel: 'lucy-2.6',
      enhancePrompt: true,
      vpsUrl: 'http://127.0.0.1:8787',
      useVpsProxy: false,
      seedVcEndpoint: '',
      voiceApiKey: '',
    });
  });

  it.each([
    ['only a model', '{"decartModel":"lucy-pro"}', { ...DEFAULT_SETTINGS, decartModel: 'lucy-pro' }],
    ['not JSON', '{oops', DEFAULT_SETTINGS],
    ['a JSON array', '[1,2]', DEFAULT_SETTINGS],
    ['JSON null', 'null', DEFAULT_SETTINGS],
    ['a string', '"http://x"', DEFAULT_SETTINGS],
    ['a wrongly typed field', '{"vpsUrl":42,"enhancePrompt":false}', { ...DEFAULT_SETTINGS, enhancePrompt: false }],
    ['an unknown field', '{"theme":"dark"}', { ...DEFAULT_SETTINGS, theme: 'dark' }],
  ])('stored %s loads as expected', (_case, stored, expected) => {
    expect(loadSettings(memoryStore({ [SETTINGS_KEY]: stored }))).toEqual(expected);
  });

  it('writes the whole record, unknown fields included, over an unreadable one', () => {
    const store = memoryStore({ [SETTINGS_KEY]: '{oops' });
    const loaded = loadSettings(store);
    saveSettings(store, { ...loaded, vpsUrl: 'http://127.0.0.1:9000/' });
    expect(JSON.parse(store.values.get(SETTINGS_KEY)!)).toEqual({
      ...DEFAULT_SETTINGS,
      vpsUrl: 'http://127.0.0.1:9000/',
    });

    const withExtra = memoryStore({ [SETTINGS_KEY]: '{"theme":"dark","voiceApiKey":"k"}' });
    saveSettings(withExtra, { ...loadSettings(withExtra), decartModel: 'm' });
    expect(JSON.parse(withExtra.values.get(SETTINGS_KEY)!)).toMatchObject({
      theme: 'dark',
      voiceApiKey: 'k',
      decartModel: 'm',
    });
  });

  it.each([
    [
      'storage unreachable',
      () => {
        throw new Error('SecurityError');
      },
    ],
    ['storage missing', () => null],
    [
      'every call failing',
      () => ({
        getItem: () => {
          throw new Error('gone');
        },
        setItem: () => {
          throw new Error('quota');
        },
      }),
    ],
  ])('is silent with %s', (_case, storage) => {
    const store = webStorageStore(storage);
    expect(loadSettings(store)).toEqual(DEFAULT_SETTINGS);
    expect(() => saveSettings(store, { ...DEFAULT_SETTINGS })).not.toThrow();
    expect(loadUploadedAvatars(store)).toEqual([]);
  });
});

describe('uploaded avatars', () => {
  it.each([
    ['nothing stored', null, []],
    ['a JSON object', '{"id":"av-1"}', []],
    ['not JSON', '[{', []],
    ['a list with junk entries', '[{"id":"av-1"},null,3,"x",[1]]', [{ id: 'av-1' }]],
  ])('%s loads as expected', (_case, stored, expected) => {
    const store = memoryStore(stored === null ? {} : { [UPLOADED_AVATARS_KEY]: stored });
    expect(loadUploadedAvatars(store)).toEqual(expected);
  });

  it('returns a stored list of records as stored', () => {
    const list = [avatar('av-1'), { ...avatar('av-2'), extra: 'kept' }];
    expect(loadUploadedAvatars(memoryStore({ [UPLOADED_AVATARS_KEY]: JSON.stringify(list) }))).toEqual(list);
  });

  it('writes the first twelve with the eight persisted fields in order, without the file', () => {
    const store = memoryStore();
    const list = Array.from({ length: 13 }, (_, i) =>
      avatar(`av-${i}`, { file: new Blob(['x']), voiceAccentSearch: 'irish' }),
    );
    saveUploadedAvatars(store, list);
    const written = JSON.parse(store.values.get(UPLOADED_AVATARS_KEY)!) as Record<string, unknown>[];
    expect(written.map((entry) => entry.id)).toEqual(list.slice(0, 12).map((entry) => entry.id));
    expect(Object.keys(written[0])).toEqual([
      'id',
      'name',
      'dataUrl',
      'voiceGender',
      'cartesiaVoiceId',
      'elevenVoiceId',
      'voiceLabel',
      'voiceRegion',
    ]);
    expect(loadUploadedAvatars(store)[0].dataUrl).toBe('data:image/png;base64,av-0');
  });

  it('drops a write the quota refuses without touching the list', () => {
    const list = [avatar('av-1')];
    const full = webStorageStore(() => ({
      getItem: () => null,
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    }));
    expect(() => saveUploadedAvatars(full, list)).not.toThrow();
    expect(full.write('k', 'v')).toBe(false);
    expect(list).toEqual([avatar('av-1')]);
  });
});

describe('uploaded avatar list changes', () => {
  const list = [avatar('a'), avatar('b'), avatar('c')];
  const order = (avatars: readonly UploadedAvatar[]) => avatars.map((entry) => entry.id).join('');

  it('puts a new upload first and keeps twelve', () => {
    const full = Array.from({ length: 12 }, (_, i) => avatar(`old-${i}`));
    const next = withAddedAvatar(full, avatar('new'));
    expect(next).toHaveLength(12);
    expect(next[0].id).toBe('new');
    expect(next[11].id).toBe('old-10');
  });

  it.each([
    ['b', -1, 'bac'],
    ['b', 1, 'acb'],
    ['a', -1, 'abc'],
    ['c', 1, 'abc'],
    ['zz', 1, 'abc'],
  ])('moving %s by %i gives %s', (id, offset, expected) => {
    expect(order(withMovedAvatar(list, id, offset))).toBe(expected);
  });

  it('removes by id', () => {
    expect(order(withoutAvatar(list, 'b'))).toBe('ac');
  });

  it('rebinds the voice fields of one upload to the chosen accent', () => {
    const irish = findAccentById('rv-ie-m')!;
    const next = withRebindVoice(list, 'b', irish);
    expect(next[1]).toMatchObject({
      voiceGender: 'male',
      cartesiaVoiceId: irish.cartesiaVoiceId,
      elevenVoiceId: irish.elevenVoiceId,
      voiceLabel: 'Callum',
      voiceRegion: 'Irish (IE)',
      voiceAccentSearch: 'irish',
      dataUrl: list[1].dataUrl,
    });
    expect(next[0]).toBe(list[0]);
  });

  it.each([
    [[0, 0, 0, 0], 'av-1700000000000-0000'],
    [[0.999, 0.5, 0.28, 0.03], 'av-1700000000000-zia1'],
  ])('makes ids from the clock and four base-36 characters (%j)', (draws, expected) => {
    const queue = [...draws];
    expect(newAvatarId(1_700_000_000_000, () => queue.shift()!)).toBe(expected);
  });
});
