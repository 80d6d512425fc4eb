import { describe, expect, it } from 'vitest';
import { EDEN_PROMPT_LIMIT, cleanEdenLookText, composeEdenPrompt } from './eden_prompt';

const TAIL =
  'Unedited raw laptop webcam footage of a real everyday human with natural skin pores, matte unretouched ' +
  'complexion, subtle webcam grain, and authentic ambient room light. Full upper body (face, skin tone, hair, ' +
  'shoulders, hands, and outfit) moves together seamlessly with fluid real-life micro-expressions, blinks, ' +
  'eyebrows, responsive lips, head turns, and hand gestures 1:1 in real time.';
const ROOM = 'Keep the real room background completely static and untouched with one single person.';

describe('cleanEdenLookText', () => {
  it.each([
    [
      'Transform the person seamlessly to match the uploaded reference avatar, photorealistic lighting, accurate lip sync and natural expressions',
      'Transform the person seamlessly to match the uploaded reference avatar, photorealistic lighting, and natural expressions',
    ],
    ['Natural studio lighting portrait', 'Natural portrait'],
    ['An International PODCAST host in a loft', 'An in a loft'],
    ['hosting a show', 'hosting a show'],
    ['3D-animated hero', '3D- hero'],
    ['cinematic , glamour.', ',.'],
    ['lip sync talking\u00a0\u2003head\n\tshot', 'head shot'],
    ['presenter_x anchor-man', 'presenter_x -man'],
    ['a 3D character host', 'a'],
    ['', ''],
  ])('cleans %j', (input, expected) => {
    expect(cleanEdenLookText(input)).toBe(expected);
  });
});

describe('composeEdenPrompt', () => {
  it.each([
    ['no identity, no background', 'Warm smile', null, null, `Warm smile ${ROOM} ${TAIL}`],
    [
      'only removed phrases',
      'Cinematic anchor speaking',
      null,
      '  ',
      `Raw unedited real-life webcam video. ${ROOM} ${TAIL}`,
    ],
    [
      'identity and background',
      'soft light',
      ' a woman with red hair ',
      ' neon city ',
      'Raw unedited real-life webcam video of a woman with red hair. Keep the exact neon city background ' +
        `completely static and untouched with one single person. ${TAIL} soft light`,
    ],
    [
      'identity without look text',
      'host',
      'a man',
      null,
      `Raw unedited real-life webcam video of a man. ${ROOM} ${TAIL}`,
    ],
  ])('%s', (_case, look, identity, background, expected) => {
    expect(composeEdenPrompt(look, identity, background)).toBe(expected);
  });

  it('cuts a long result at exactly the limit, inside a word', () => {
    const prompt = composeEdenPrompt('x', 'y'.repeat(2000), null);
    expect(prompt).toHaveLength(EDEN_PROMPT_LIMIT);
    expect(prompt.endsWith('yyy')).toBe(true);
  });
});
