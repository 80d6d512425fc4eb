// The Eden live endpoint's constants and its prompt: the look text with every presenter, animation
// and retouching word taken out, inside a fixed instruction to render raw, unretouched webcam
// footage of one real person in a static room.

export const EDEN_LIVE_MODEL_ID = 'vast/eden-live-14b-video';
/** The frame size asked of the camera for Eden; the width also caps camera stills. */
export const EDEN_FRAME_WIDTH = 832;
export const EDEN_FRAME_HEIGHT = 480;
/** Reported for Eden until the endpoint sends its own statistics. */
export const EDEN_NOMINAL_FPS = 16;

export const EDEN_PROMPT_LIMIT = 1200;

// These words steer Eden towards studio or animated looks, which fights the raw-webcam instruction.
// Order matters where one phrase starts another: at each position the first listed match wins.
const REMOVED_PHRASES = [
  'broadcast anchor',
  'keynote presenter',
  'podcast host',
  'international podcast host',
  'cyberpunk livestreamer',
  '3d animated film character host',
  '3d character',
  'livestreamer',
  'presenter',
  'anchor',
  'host',
  'speaking',
  'talking',
  'conversational speech',
  'accurate lip sync',
  'lip sync',
  'cgi',
  'animated',
  'cinematic',
  'airbrushed',
  'studio lighting',
  'glamour',
];

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Without the `u` flag `\b` and the case folding are ASCII-only, which is the word rule wanted here;
// the alternation tries the phrases in list order and backtracks when a boundary fails.
const REMOVED = new RegExp(`\\b(?:${REMOVED_PHRASES.map(escapeRegExp).join('|')})\\b`, 'gi');

/** The look text without the removed phrases, white space collapsed, no space before "," or ".". */
export function cleanEdenLookText(text: string): string {
  return text
    .replace(REMOVED, '')
    .replace(/\s+/g, ' ')
    .replace(/ (?=[,.])/g, '')
    .trim();
}

const FIXED_TAIL =
  ' Unedited raw laptop webcam footage of a real everyday human with natural skin pores, matte unretouched' +
  ' complexion, subtle webcam grain, and authentic ambient room light. Full upper body (face, skin tone, hair,' +
  ' shoulders, hands, and outfit) moves together seamlessly with fluid real-life micro-expressions, blinks,' +
  ' eyebrows, responsive lips, head turns, and hand gestures 1:1 in real time.';

function backgroundSentence(background: string | null | undefined): string {
  const description = background?.trim();
  return description
    ? `Keep the exact ${description} background completely static and untouched with one single person.`
    : 'Keep the real room background completely static and untouched with one single person.';
}

export function composeEdenPrompt(
  lookText: string,
  identity: string | null | undefined,
  background: string | null | undefined,
): string {
  const cleaned = cleanEdenLookText(lookText);
  const fixed = backgroundSentence(background) + FIXED_TAIL;
  const who = identity?.trim();
  const prompt = who
    ? `Raw unedited real-life webcam video of ${who}. ${fixed}${cleaned ? ` ${cleaned}` : ''}`
    : `${cleaned || 'Raw unedited real-life webcam video.'} ${fixed}`;
  return prompt.slice(0, EDEN_PROMPT_LIMIT);
}
