import { describe, expect, it } from 'vitest';
import { effectById } from '../catalogues/effects';
import { applyEffectAddon } from './engine_prompt';

const cyberpunk = effectById('fx-cyberpunk');

describe('effect add-on', () => {
  it.each([
    ['a blank prompt takes the add-on alone', '   ', cyberpunk, cyberpunk.promptAddon],
    [
      'no effect leaves the trimmed prompt',
      '  Natural studio lighting portrait ',
      null,
      'Natural studio lighting portrait',
    ],
    [
      '"fx-none" adds nothing',
      'Natural studio lighting portrait',
      effectById('fx-none'),
      'Natural studio lighting portrait',
    ],
    ['the add-on follows a comma', ' Portrait of Marcus\n', cyberpunk, `Portrait of Marcus, ${cyberpunk.promptAddon}`],
    ['the add-on is not trimmed', 'Portrait', { promptAddon: ' soft rim light ' }, 'Portrait,  soft rim light '],
    ['an empty prompt and no effect stay empty', '', null, ''],
  ])('%s', (_case, prompt, effect, expected) => {
    expect(applyEffectAddon(prompt, effect)).toBe(expected);
  });
});
