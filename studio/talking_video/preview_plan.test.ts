import { describe, expect, it } from 'vitest';
import {
  analyserLevel,
  CAPTION_PADDING,
  CAPTION_WRAP_WIDTH,
  captionBox,
  frameCount,
  levelBarHeights,
  levelBarsLine,
  plannedLengthSec,
  revealedWordCount,
  wrapCaptionLines,
} from './preview_plan';

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

describe('plannedLengthSec', () => {
  it.each([
    ['a single silent word', 'Hello', null, 3.2],
    ['a silent text of 12 words', words(12), null, 5.8],
    ['a long silent text', words(200), null, 18],
    ['speech of 40 s', 'Hello', 40, 30],
    ['speech of 3 s', words(50), 3, 3.4],
    ['speech too short to trust', words(12), 0.4, 5.8],
    ['speech of unknown length', words(12), Number.NaN, 5.8],
    ['an infinite length', 'Hello', Number.POSITIVE_INFINITY, 3.2],
  ])('%s', (_name, text, audio, seconds) => {
    expect(plannedLengthSec(text, audio)).toBeCloseTo(seconds, 10);
  });
});

describe('wrapCaptionLines', () => {
  // One unit per character makes the widths easy to follow.
  const measure = (line: string) => line.length;
  it.each([
    ['fits on one line', 'aa bb cc', 8, ['aa bb cc']],
    ['breaks where the next word would not fit', 'aa bb cc', 5, ['aa bb', 'cc']],
    ['keeps a too-wide word whole on its own line', 'a verylongword b', 5, ['a', 'verylongword', 'b']],
    ['keeps the last three lines, so the caption follows the speech', 'aa bb cc dd ee', 2, ['cc', 'dd', 'ee']],
    ['collapses any whitespace', '  aa \n\t bb  ', 10, ['aa bb']],
    ['has no line for no words', '   ', 10, []],
  ])('%s', (_name, text, width, lines) => {
    expect(wrapCaptionLines(text, width, measure)).toEqual(lines);
  });
});

describe('caption layout', () => {
  // About the width of the caption font: 13 px a character.
  const measure = (line: string) => line.length * 13;
  const script = Array.from({ length: 60 }, (_, i) => `word${i}`).join(' ');

  it('wraps inside the box less its padding on both sides', () => {
    const box = captionBox(3);
    const lines = wrapCaptionLines(script, CAPTION_WRAP_WIDTH, measure);
    expect(lines).toHaveLength(3);
    for (const line of lines) expect(measure(line)).toBeLessThanOrEqual(box.width - 2 * CAPTION_PADDING);
  });

  it('shows the newest words of a long script to its end', () => {
    const all = script.split(' ');
    for (const shown of [20, 40, 60]) {
      const lines = wrapCaptionLines(all.slice(0, shown).join(' '), CAPTION_WRAP_WIDTH, measure);
      expect(lines.at(-1)?.endsWith(`word${shown - 1}`)).toBe(true);
    }
  });
});

describe('frame geometry', () => {
  it('shows at least the first word and slightly ahead of the speech', () => {
    expect([0, 0.5, 0.93, 1].map((p) => revealedWordCount(p, 10))).toEqual([1, 6, 10, 10]);
  });

  it('ends on the first frame at or past the planned length', () => {
    expect(frameCount(10)).toBe(251);
    expect(frameCount(4.41)).toBe(112);
  });

  it('reads the level from the first 12 bins, between 0.12 and 1', () => {
    expect(analyserLevel(new Uint8Array(32))).toBe(0.12);
    expect(analyserLevel(new Uint8Array(32).fill(90))).toBe(0.5);
    expect(analyserLevel(new Uint8Array(32).fill(255))).toBe(1);
  });

  it('places the caption box above the bottom and the bars 22 px above it', () => {
    const box = captionBox(2);
    expect(box).toEqual({ x: 200, y: 720 - 94 - 82, width: 880, height: 94 });
    expect(levelBarsLine(box)).toBe(box.y - 22);
    expect(levelBarsLine(null)).toBe(666);
  });

  it('draws 18 bars of at least 6 px, at most 26 px', () => {
    const heights = levelBarHeights(1, 0.3);
    expect(heights).toHaveLength(18);
    expect(Math.min(...heights)).toBeGreaterThanOrEqual(6);
    expect(Math.max(...heights)).toBeLessThanOrEqual(26);
    expect(levelBarHeights(0.12, 0.3).every((h) => h === 6)).toBe(true);
  });
});
