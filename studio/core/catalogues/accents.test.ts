import { describe, expect, it } from 'vitest';
import {
  ACCENT_GROUPS,
  DEFAULT_VOICE_ACCENT,
  VOICE_ACCENTS,
  accentGroupsFor,
  accentsOf,
  findAccentByCartesiaId,
  findAccentById,
  genderCounterpart,
  type VoiceGender,
} from './accents';

const ids = (rows: { id: string }[]) => rows.map((row) => row.id);

describe('voice accent table', () => {
  it('holds 24 female rows then 24 male rows walking the same regions', () => {
    expect(VOICE_ACCENTS).toHaveLength(48);
    const female = VOICE_ACCENTS.slice(0, 24);
    const male = VOICE_ACCENTS.slice(24);
    expect(female.every((row) => row.gender === 'female' && row.id.endsWith('-f'))).toBe(true);
    expect(male.every((row) => row.gender === 'male' && row.id.endsWith('-m'))).toBe(true);
    female.forEach((row, k) => {
      expect(male[k].region).toBe(row.region);
      expect(male[k].accentGroup).toBe(row.accentGroup);
      expect(male[k].id).toBe(row.id.replace(/-f$/, '-m'));
    });
    expect(new Set(ids([...VOICE_ACCENTS])).size).toBe(48);
  });

  it('labels every row "region — name" and gives it its own preview line', () => {
    for (const row of VOICE_ACCENTS) expect(row.accentLabel).toBe(`${row.region} — ${row.name}`);
    expect(new Set(VOICE_ACCENTS.map((row) => row.sampleLine)).size).toBe(48);
    expect(VOICE_ACCENTS.every((row) => row.sampleLine.trim().length > 10)).toBe(true);
  });

  it('starts with Sarah, the default voice', () => {
    expect(DEFAULT_VOICE_ACCENT).toMatchObject({ id: 'rv-us-f', name: 'Sarah', region: 'American (Natural)' });
  });

  it.each([
    ['Americas', 12],
    ['Asia', 10],
    ['Africa', 6],
    ['Europe', 16],
    ['Middle East & Oceania', 4],
  ])('group %s has %i rows', (group, count) => {
    expect(VOICE_ACCENTS.filter((row) => row.accentGroup === group)).toHaveLength(count);
  });

  it('uses 20 Cartesia and 21 ElevenLabs voices of the right shapes', () => {
    expect(new Set(VOICE_ACCENTS.map((row) => row.cartesiaVoiceId)).size).toBe(20);
    expect(new Set(VOICE_ACCENTS.map((row) => row.elevenVoiceId)).size).toBe(21);
    for (const row of VOICE_ACCENTS) {
      expect(row.cartesiaVoiceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
      expect(row.elevenVoiceId).toHaveLength(20);
    }
  });

  it.each([
    ['rv-it-f', '33d406dd-ff6f-4be7-a7f5-8b1ba183b3e4', 'XrExE9yKIg1WjnnlVkGX'],
    ['rv-us-f', 'db6b0ed5-d5d3-463d-ae85-518a07d3c2b4', 'EXAVITQu4vr4xnSDxMaL'],
    ['rv-es-m', '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'pNInz6obpgDQGcFmaJgB'],
    ['rv-ng-m', '47c38ca4-5f35-497b-b1a3-415245fb35e1', 'CaroURy2Tqx0hGMqPyp8'],
    ['rv-fr-f', '62ae83ad-4f6a-430b-af41-a9bede9286ca', 'pFZP5JQG7iQjIQuC4Bku'],
    ['rv-au-m', '12e85709-099c-480a-ba3e-875c41a9611a', 'IKne3meq5aSn9XLyUdCD'],
  ])('%s pairs Cartesia %s with ElevenLabs %s', (id, cartesia, eleven) => {
    expect(findAccentById(id)).toMatchObject({ cartesiaVoiceId: cartesia, elevenVoiceId: eleven });
  });

  it('gives the Australian male voice identifiers nobody else uses', () => {
    const charlie = findAccentById('rv-au-m')!;
    const sharing = VOICE_ACCENTS.filter(
      (row) => row.cartesiaVoiceId === charlie.cartesiaVoiceId || row.elevenVoiceId === charlie.elevenVoiceId,
    );
    expect(ids(sharing)).toEqual(['rv-au-m']);
  });

  it.each([
    ['rv-us-f', undefined],
    ['rv-uk2-m', undefined],
    ['rv-au-m', undefined],
    ['rv-au-f', 'australian'],
    ['rv-ke-f', 'african'],
    ['rv-za-m', 'south african'],
    ['rv-ca-m', 'canadian'],
  ])('accent word of %s is %s', (id, word) => {
    expect(findAccentById(id)?.accentSearch).toBe(word);
  });

  it('leaves the accent word out entirely on the rows without one', () => {
    const without = VOICE_ACCENTS.filter((row) => !('accentSearch' in row));
    expect(ids(without).sort()).toEqual(
      [
        'rv-us-f',
        'rv-us-casual-f',
        'rv-us-south-f',
        'rv-uk-f',
        'rv-uk2-f',
        'rv-us-m',
        'rv-us-casual-m',
        'rv-us-south-m',
        'rv-uk-m',
        'rv-uk2-m',
        'rv-au-m',
      ].sort(),
    );
  });
});

describe('voice accent lookups', () => {
  it.each([
    ['db6b0ed5-d5d3-463d-ae85-518a07d3c2b4', 'rv-us-f'],
    ['ef191366-f52f-447a-a398-ed8c0f2943a1', 'rv-za-m'],
    ['2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'rv-ca-m'],
    ['5f21130c-c643-4e44-8d24-e0a63f32e4e2', undefined],
    ['', undefined],
  ])('Cartesia id %s finds %s', (cartesia, id) => {
    expect(findAccentByCartesiaId(cartesia)?.id).toBe(id);
  });

  it.each([
    ['rv-uk2-m', 'Daniel'],
    ['rv-nope-f', undefined],
    [null, undefined],
  ])('id %s finds %s', (id, name) => {
    expect(findAccentById(id)?.name).toBe(name);
  });

  it.each<[string, VoiceGender, string]>([
    ['rv-us-f', 'male', 'rv-us-m'],
    ['rv-au-m', 'female', 'rv-au-f'],
    ['rv-ke-f', 'male', 'rv-ke-m'],
    ['rv-jp-m', 'male', 'rv-jp-m'],
  ])('counterpart of %s as %s is %s', (id, gender, expected) => {
    expect(genderCounterpart(findAccentById(id), gender).id).toBe(expected);
  });

  it('falls back to the first row of the gender when the region is unknown', () => {
    expect(genderCounterpart(undefined, 'male').id).toBe('rv-us-m');
    expect(genderCounterpart({ ...DEFAULT_VOICE_ACCENT, region: 'Nowhere' }, 'female').id).toBe('rv-us-f');
  });

  it('lists the female Middle East & Oceania voices as Layla then Matilda', () => {
    expect(accentsOf('female', 'Middle East & Oceania').map((row) => row.name)).toEqual(['Layla', 'Matilda']);
  });

  it.each<[VoiceGender]>([['female'], ['male']])('offers all five groups in display order for %s', (gender) => {
    const groups = accentGroupsFor(gender);
    expect(groups.map((entry) => entry.group)).toEqual([...ACCENT_GROUPS]);
    expect(groups.reduce((sum, entry) => sum + entry.accents.length, 0)).toBe(24);
    expect(groups.every((entry) => entry.accents.every((row) => row.gender === gender))).toBe(true);
  });
});
