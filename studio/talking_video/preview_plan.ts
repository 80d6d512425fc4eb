// The studio preview clip as numbers: its length, the camera's slow zoom and drift, the voice level,
// the caption reveal and wrap, and where the caption box and level bars go. Both renderers (the
// real-time recorder and the faster-than-real-time encoder) draw from these, so their frames agree.

export const PREVIEW_WIDTH = 1280;
export const PREVIEW_HEIGHT = 720;
export const PREVIEW_FPS = 25;
export const BACKDROP_COLOUR = '#07080c';
export const CAPTION_FONT = "600 24px system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif";
/** Space between the caption box's sides and its text. */
export const CAPTION_PADDING = 24;
export const CAPTION_BOX_WIDTH = Math.min(PREVIEW_WIDTH - 120, 880);
/** Lines wrap inside the box, so no caption spills over its edges. */
export const CAPTION_WRAP_WIDTH = CAPTION_BOX_WIDTH - 2 * CAPTION_PADDING;
export const CAPTION_LINE_HEIGHT = 34;
export const MAX_CAPTION_LINES = 3;
export const LEVEL_BAR_COUNT = 18;
export const LEVEL_BAR_WIDTH = 4;
export const LEVEL_BAR_GAP = 4;
/** The analyser the level is read from. */
export const ANALYSER_FFT_SIZE = 64;

export function wordsOf(text: string): string[] {
  return text.split(/\s+/).filter((word) => word !== '');
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * Seconds to render: the speech's own length plus 0.4 s (at most 30) when its length is known and
 * above half a second, else a reading pace of 2.4 words a second plus 0.8 s, between 3.2 and 18.
 */
export function plannedLengthSec(spokenText: string, audioDurationSec: number | null | undefined): number {
  if (audioDurationSec !== null && audioDurationSec !== undefined && Number.isFinite(audioDurationSec)) {
    if (audioDurationSec > 0.5) return Math.min(30, audioDurationSec + 0.4);
  }
  return clamp(wordsOf(spokenText).length / 2.4 + 0.8, 3.2, 18);
}

/** How many video frames a clip of that length has: the last one is the first at or past its end. */
export function frameCount(lengthSec: number, fps = PREVIEW_FPS): number {
  return Math.ceil((Math.round(lengthSec * 1000) * fps) / 1000) + 1;
}

export function zoomAt(t: number, p: number): number {
  return 1.03 + 0.014 * Math.sin(1.1 * t) + 0.025 * p;
}

export function driftAt(t: number): { dx: number; dy: number } {
  return { dx: 8 * Math.sin(0.75 * t), dy: 5 * Math.cos(0.9 * t) };
}

/** The voice level when there is no analyser to read. */
export function formulaLevel(t: number): number {
  return 0.25 + 0.7 * Math.abs(Math.sin(9.5 * t) * Math.cos(4.2 * t));
}

/** The voice level from an analyser's byte frequency data: its first 12 bins, scaled, 0.12 to 1. */
export function analyserLevel(bins: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < 12 && i < bins.length; i += 1) sum += bins[i];
  return clamp(sum / 2160, 0.12, 1);
}

/** Words shown so far: slightly ahead of the speech, at least the first, at most all. */
export function revealedWordCount(p: number, wordCount: number): number {
  return clamp(Math.ceil(p * wordCount * 1.08), 1, wordCount);
}

/**
 * Greedy word wrap: a line takes words while it fits the width; a word wider than the width stays
 * whole on a line of its own. Only the last three lines are kept, so as more words are revealed the
 * caption scrolls on with the speech instead of stopping at its third line.
 */
export function wrapCaptionLines(text: string, maxWidth: number, measure: (line: string) => number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of wordsOf(text)) {
    const candidate = line ? `${line} ${word}` : word;
    if (line && measure(candidate) > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line) lines.push(line);
  return lines.slice(-MAX_CAPTION_LINES);
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function captionBox(lineCount: number, width = PREVIEW_WIDTH, height = PREVIEW_HEIGHT): Rect {
  const boxWidth = Math.min(width - 120, 880);
  const boxHeight = lineCount * CAPTION_LINE_HEIGHT + 26;
  return { x: (width - boxWidth) / 2, y: height - boxHeight - 82, width: boxWidth, height: boxHeight };
}

/** The vertical centre of the level bars: 22 px above the caption box, else 54 px above the bottom. */
export function levelBarsLine(box: Rect | null, height = PREVIEW_HEIGHT): number {
  return box ? box.y - 22 : height - 54;
}

export function levelBarHeights(level: number, t: number): number[] {
  return Array.from({ length: LEVEL_BAR_COUNT }, (_, i) =>
    Math.max(6, Math.round(26 * level * Math.abs(Math.sin(8 * t + 0.65 * i)))),
  );
}

/** The image scaled to cover the whole frame, centred. */
export function coverRect(
  imageWidth: number,
  imageHeight: number,
  width = PREVIEW_WIDTH,
  height = PREVIEW_HEIGHT,
): Rect {
  const scale = Math.max(width / imageWidth, height / imageHeight);
  const w = imageWidth * scale;
  const h = imageHeight * scale;
  return { x: (width - w) / 2, y: (height - h) / 2, width: w, height: h };
}

/** The sharp portrait: fitted within 86 % of the width and 92 % of the height, zoomed, drifted. */
export function portraitRect(
  imageWidth: number,
  imageHeight: number,
  t: number,
  p: number,
  width = PREVIEW_WIDTH,
  height = PREVIEW_HEIGHT,
): Rect {
  const scale = Math.min((0.86 * width) / imageWidth, (0.92 * height) / imageHeight) * zoomAt(t, p);
  const w = imageWidth * scale;
  const h = imageHeight * scale;
  const { dx, dy } = driftAt(t);
  return { x: (width - w) / 2 + dx, y: (height - h) / 2 + dy, width: w, height: h };
}
