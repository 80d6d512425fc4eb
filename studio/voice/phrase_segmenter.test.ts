import { describe, expect, it } from 'vitest';
import { LONGEST_PHRASE_MS, PhraseSegmenter, VOICE_THRESHOLD, preRollLength } from './phrase_segmenter';

const BLOCK_MS = (2048 / 48000) * 1000;

function speechBlock(amplitude = 0.1): Float32Array {
  return Float32Array.from({ length: 2048 }, (_, i) => amplitude * Math.sin(i / 7));
}

/** A quiet block whose constant value tags it, so a phrase's blocks can be traced back. */
function quietBlock(tag: number): Float32Array {
  return new Float32Array(2048).fill(tag * 0.0001);
}

const tagOf = (block: Float32Array) => Math.round(block[0] / 0.0001);
const isVoiced = (block: Float32Array) =>
  Math.sqrt(block.reduce((sum, v) => sum + v * v, 0) / block.length) > VOICE_THRESHOLD;

// Feeds blocks one per 2048 frames at 48 kHz and collects every closed phrase with its closing time.
function run(segmenter: PhraseSegmenter, blocks: Float32Array[], startAt = 0) {
  const phrases: Array<{ at: number; blocks: Float32Array[] }> = [];
  blocks.forEach((block, i) => {
    const at = startAt + i * BLOCK_MS;
    const closed = segmenter.push(block, at);
    if (closed) phrases.push({ at, blocks: closed });
  });
  return phrases;
}

describe('pre-roll length', () => {
  it.each([
    [48000, 9],
    [44100, 8],
    [96000, 17],
    [24000, 5],
    [16000, 4],
    [8000, 4],
  ])('at %i Hz keeps %i blocks', (rate, blocks) => {
    expect(preRollLength(rate)).toBe(blocks);
  });
});

describe('PhraseSegmenter', () => {
  it.each([
    ['silence', () => new Float32Array(2048)],
    [
      'steady noise just under the threshold',
      () => Float32Array.from({ length: 2048 }, (_, i) => (i % 2 ? 0.0084 : -0.0084)),
    ],
  ])('never emits for %s and bounds the pre-roll', (_, block) => {
    const segmenter = new PhraseSegmenter(9);
    const phrases = run(segmenter, Array.from({ length: 300 }, block));
    expect(phrases).toEqual([]);
    expect(segmenter.preRollCount).toBe(9);
    expect(segmenter.isSpeaking).toBe(false);
  });

  it('counts a block of RMS exactly 0.0085 as quiet and the next larger one as voiced', () => {
    // Summed in order, these squares give an RMS of exactly 0.0085 in double precision.
    const exact = new Float32Array(2048);
    exact.set([0.3799999952316284, 0.05973276495933533, 0.00002035375109699089]);
    let sum = 0;
    for (const value of exact) sum += value * value;
    expect(Math.sqrt(sum / 2048)).toBe(0.0085);
    const segmenter = new PhraseSegmenter(4);
    segmenter.push(exact, 0);
    expect(segmenter.isSpeaking).toBe(false);
    const louder = Float32Array.from(exact);
    louder[0] = 0.38000002503395081;
    segmenter.push(louder, BLOCK_MS);
    expect(segmenter.isSpeaking).toBe(true);
  });

  it('emits a short burst once 220 ms of silence have passed, starting with the pre-roll', () => {
    const segmenter = new PhraseSegmenter(preRollLength(48000));
    const lead = Array.from({ length: 12 }, (_, i) => quietBlock(i + 1));
    const burst = [speechBlock(), speechBlock(), speechBlock()]; // 128 ms, the last one at 85 ms
    const tail = Array.from({ length: 10 }, (_, i) => quietBlock(50 + i));
    const phrases = run(segmenter, [...lead, ...burst, ...tail]);
    expect(phrases).toHaveLength(1);
    const [phrase] = phrases;
    const lastVoiceAt = (lead.length + 2) * BLOCK_MS;
    expect(phrase.at - lastVoiceAt).toBeGreaterThanOrEqual(220);
    expect(phrase.at - lastVoiceAt - BLOCK_MS).toBeLessThan(220);
    expect(phrase.blocks.slice(0, 9).map(tagOf)).toEqual([4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(phrase.blocks.slice(9, 12).every(isVoiced)).toBe(true);
    expect(phrase.blocks.slice(12).map(tagOf)).toEqual([50, 51, 52, 53, 54, 55]);
  });

  it('cuts six seconds of speech at about 2.8 s, then once more when the speaker stops', () => {
    const segmenter = new PhraseSegmenter(9);
    const speaking = Math.ceil(6000 / BLOCK_MS);
    const blocks = [
      ...Array.from({ length: speaking }, () => speechBlock()),
      ...Array.from({ length: 24 }, () => quietBlock(1)),
    ];
    const phrases = run(segmenter, blocks);
    expect(phrases).toHaveLength(3);
    const voicedCounts = phrases.map((phrase) => phrase.blocks.filter(isVoiced).length);
    // Every voiced block lands in exactly one phrase: back to back, no overlap.
    expect(voicedCounts.reduce((a, b) => a + b)).toBe(speaking);
    const starts = [0, phrases[0].at + BLOCK_MS, phrases[1].at + BLOCK_MS];
    phrases.slice(0, 2).forEach((phrase, i) => {
      expect(phrase.at - starts[i]).toBeGreaterThanOrEqual(LONGEST_PHRASE_MS);
      expect(phrase.at - starts[i]).toBeLessThan(LONGEST_PHRASE_MS + BLOCK_MS);
    });
    expect(phrases[1].blocks.every(isVoiced)).toBe(true);
    expect(isVoiced(phrases[2].blocks[0])).toBe(true);
  });

  it('copies each block, since the platform reuses its buffer', () => {
    const segmenter = new PhraseSegmenter(4);
    const buffer = speechBlock();
    segmenter.push(buffer, 0);
    buffer.fill(0);
    const phrase = segmenter.push(buffer, 3000);
    expect(phrase).toHaveLength(2);
    expect(isVoiced(phrase![0])).toBe(true);
  });

  it('clearing the buffers keeps a phrase going with only the blocks that follow', () => {
    const segmenter = new PhraseSegmenter(4);
    run(segmenter, [quietBlock(1), quietBlock(2), speechBlock(), speechBlock()]);
    segmenter.clearBuffers();
    expect([segmenter.isSpeaking, segmenter.preRollCount, segmenter.phraseBlockCount]).toEqual([true, 0, 0]);
    const phrases = run(
      segmenter,
      Array.from({ length: 8 }, (_, i) => quietBlock(30 + i)),
      4 * BLOCK_MS,
    );
    expect(phrases[0].blocks.map(tagOf)).toEqual([30, 31, 32, 33, 34, 35]);
  });

  it('dropping the phrase forgets it entirely', () => {
    const segmenter = new PhraseSegmenter(4);
    run(segmenter, [quietBlock(1), speechBlock(), speechBlock()]);
    segmenter.dropPhrase();
    expect([segmenter.isSpeaking, segmenter.preRollCount, segmenter.phraseBlockCount]).toEqual([false, 0, 0]);
    expect(
      run(
        segmenter,
        Array.from({ length: 10 }, () => quietBlock(2)),
        3 * BLOCK_MS,
      ),
    ).toEqual([]);
  });
});
