import { describe, expect, it } from 'vitest';
import { LOOK_EFFECTS, effectById, effectByKey } from './effects';
import { SPOKEN_LANGUAGES, findLanguage, recognitionLanguageCode, synthesisLanguageCode } from './languages';
import { PERSONAS, findPersona } from './personas';
import { SCENE_BACKGROUNDS, SCENE_CATEGORIES, sceneById, scenesOf } from './scenes';
import { pairedAccentOf } from './voice_pairing';

describe('table shapes', () => {
  it.each([
    ['personas', PERSONAS, 6, 'demo-anchor'],
    ['effects', LOOK_EFFECTS, 7, 'fx-none'],
    ['scenes', SCENE_BACKGROUNDS, 12, 'bg-exec-office'],
    ['categories', SCENE_CATEGORIES, 4, 'office'],
  ] as const)('%s: %i rows with unique ids, first %s', (_name, rows, count, first) => {
    expect(rows).toHaveLength(count);
    expect(rows[0].id).toBe(first);
    expect(new Set(rows.map((row) => row.id)).size).toBe(count);
  });

  it('binds each effect to Alt and its own digit', () => {
    LOOK_EFFECTS.forEach((effect, index) => {
      expect(effect.keyDigit).toBe(String(index));
      expect(effect.shortcut).toBe(`Alt+${index}`);
    });
  });

  it('gives every persona a square portrait path and voice ids of the vendor shapes', () => {
    for (const persona of PERSONAS) {
      expect(persona.imageUrl).toMatch(/^\/personas\/[a-z0-9]+\.jpg$/);
      expect(persona.cartesiaVoiceId).toHaveLength(36);
      expect(persona.elevenVoiceId).toHaveLength(20);
    }
  });

  it('lists the ten languages with English first', () => {
    expect(SPOKEN_LANGUAGES.map((language) => language.label)).toEqual([
      'English',
      'Spanish',
      'French',
      'German',
      'Portuguese',
      'Italian',
      'Japanese',
      'Mandarin',
      'Arabic',
      'Hindi',
    ]);
  });
});

describe('lookups', () => {
  it.each([
    ['demo-pixar', 'Camila'],
    ['demo-keynote', 'Sora'],
    ['av-123', undefined],
    [null, undefined],
  ])('persona %s is %s', (id, name) => {
    expect(findPersona(id)?.name).toBe(name);
  });

  it.each([
    ['fx-noir', 'fx-noir'],
    ['fx-missing', 'fx-none'],
    ['', 'fx-none'],
    [undefined, 'fx-none'],
  ])('effect %s resolves to %s', (id, expected) => {
    expect(effectById(id).id).toBe(expected);
  });

  it.each([
    ['0', 'fx-none'],
    ['1', 'fx-cyberpunk'],
    ['6', 'fx-holo'],
    ['7', undefined],
    ['9', undefined],
    ['a', undefined],
    ['¡', undefined],
  ])('key %s selects %s', (key, expected) => {
    expect(effectByKey(key)?.id).toBe(expected);
  });

  it.each([
    ['bg-yacht-lounge', 'bg-yacht-lounge'],
    ['bg-moon-base', 'bg-exec-office'],
    [null, 'bg-exec-office'],
  ])('scene %s resolves to %s', (id, expected) => {
    expect(sceneById(id).id).toBe(expected);
  });

  it.each([
    ['office', ['Executive Office', 'Glass Boardroom', 'Home Office Desk']],
    ['house', ['Modern Living Room', 'Sunlit Loft', 'Warm Studio Den']],
    ['room', ['Minimalist Bedroom', 'Architectural Wall', 'Soft Studio Blur']],
    ['luxury', ['Luxury Penthouse', 'Five-Star Suite', 'Private Yacht Lounge']],
    ['garage', []],
  ])('category %s lists %j', (category, names) => {
    expect(scenesOf(category).map((scene) => scene.name)).toEqual(names);
  });

  it.each([
    ['Japanese', 'ja-JP', 'ja-JP'],
    ['Klingon', 'en-US', undefined],
  ])('language %s: recognition %s, synthesis %s', (label, recognition, synthesis) => {
    expect(recognitionLanguageCode(label)).toBe(recognition);
    expect(synthesisLanguageCode(label)).toBe(synthesis);
  });

  it('finds a language by its label only', () => {
    expect(findLanguage('Mandarin')?.code).toBe('zh-CN');
    expect(findLanguage('zh-CN')).toBeUndefined();
  });

  it.each([
    ['demo-anchor', 'rv-us-m'],
    ['demo-creator', 'rv-us-f'],
    ['demo-director', 'rv-za-m'],
    ['demo-cyber', undefined],
    ['demo-pixar', undefined],
    ['demo-keynote', undefined],
  ])('persona %s speaks with accent %s', (id, accent) => {
    expect(pairedAccentOf(findPersona(id)!)?.id).toBe(accent);
  });
});
