import { SPEECH_TO_TEXT_MISSING_MESSAGE } from '../core/backend/service_setup';
import { describe, expect, it } from 'vitest';
import { DictationCapture, RECOGNITION_UNAVAILABLE_MESSAGE, type RecognizerPort } from './dictation_capture';
import type { RecognitionResultEvent } from './dictation_lines';
import { FakeClock } from './voice.fakes';

class FakeRecognizer implements RecognizerPort {
  continuous = false;
  interimResults = false;
  lang = '';
  onresult: ((event: RecognitionResultEvent) => void) | null = null;
  onerror: ((event: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  running = false;
  starts = 0;
  stops = 0;
  refuseStart = false;

  start(): void {
    if (this.refuseStart) throw new DOMException('not allowed', 'NotAllowedError');
    if (this.running) throw new DOMException('already started', 'InvalidStateError');
    this.running = true;
    this.starts += 1;
  }

  // The platform ends a stopped recogniser with an end event.
  stop(): void {
    this.stops += 1;
    if (!this.running) return;
    this.running = false;
    this.onend?.();
  }

  /** One result event: results from `from` on are new; each entry is [transcript, final]. */
  emit(results: Array<[string, boolean]>, from = 0): void {
    const list = results.map(([transcript, isFinal]) => ({ isFinal, length: 1, 0: { transcript } }));
    this.onresult?.({ resultIndex: from, results: list });
  }

  fail(error: string): void {
    this.onerror?.({ error });
    this.running = false;
    this.onend?.();
  }
}

function rig(options: { refuseStart?: boolean } = {}) {
  const clock = new FakeClock(1_700_000_000_000);
  const made: FakeRecognizer[] = [];
  class Recognizer extends FakeRecognizer {
    constructor() {
      super();
      this.refuseStart = options.refuseStart ?? false;
      made.push(this);
    }
  }
  const dictation = new DictationCapture({
    SpeechRecognition: Recognizer,
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
  });
  const finals: string[] = [];
  const interims: string[] = [];
  const errors: string[] = [];
  const start = (langCode = 'en-US'): boolean => {
    const answer = dictation.start({
      langCode,
      onFinal: (line) => finals.push(line),
      onInterim: (text) => interims.push(text),
      onError: (message) => errors.push(message),
    });
    // The platform's recogniser answers at once; only the studio server's answers later.
    if (typeof answer !== 'boolean') throw new Error('a platform recogniser start answered with a promise');
    return answer;
  };
  return { dictation, clock, made, finals, interims, errors, start, recognizer: () => made.at(-1)! };
}

describe('DictationCapture start', () => {
  it('runs a continuous recogniser with interim results in the given language', () => {
    const { start, recognizer, dictation } = rig();
    expect(dictation.isSupported()).toBe(true);
    expect(start('es-ES')).toBe(true);
    const r = recognizer();
    expect([r.continuous, r.interimResults, r.lang, r.starts]).toEqual([true, true, 'es-ES', 1]);
  });

  it('says plainly that recognition is unavailable where the platform has no recogniser', () => {
    const dictation = new DictationCapture({ SpeechRecognition: null });
    const errors: string[] = [];
    expect(dictation.isSupported()).toBe(false);
    expect(dictation.start({ langCode: 'en-US', onFinal: () => {}, onError: (m) => errors.push(m) })).toBe(false);
    expect(errors).toEqual([RECOGNITION_UNAVAILABLE_MESSAGE]);
    expect(errors[0]).toMatch(/speech recognition is unavailable/i);
  });

  it('answers no, silently, when the recogniser refuses to start', () => {
    const { start, errors, dictation } = rig({ refuseStart: true });
    expect(start()).toBe(false);
    expect([errors, dictation.isActive]).toEqual([[], false]);
  });

  it('restarts the recogniser whenever it ends', () => {
    const { start, recognizer } = rig();
    start();
    for (let i = 0; i < 3; i++) recognizer().fail('no-speech');
    expect(recognizer().starts).toBe(4);
  });
});

describe('DictationCapture fast flush', () => {
  it('delivers interim words after 550 ms quiet, restarts, and drops the recogniser final of them', () => {
    const { start, recognizer, clock, finals } = rig();
    start();
    recognizer().emit([['hello there friend', false]]);
    clock.advance(549);
    expect(finals).toEqual([]);
    clock.advance(1);
    expect(finals).toEqual(['hello there friend']);
    expect([recognizer().stops, recognizer().starts]).toEqual([1, 2]);
    clock.advance(1500);
    recognizer().emit([['Hello there friend', true]]);
    expect(finals).toEqual(['hello there friend']);
  });

  it.each([
    // interim text, fast-flushed
    ['hey', false],
    [' ok ', false],
    ['  a b  ', false],
    ['yes!', true],
    [' a  b ', true],
  ])('interim "%s" is fast-flushed: %s; otherwise only the final delivers it', (text, flushed) => {
    const { start, recognizer, clock, finals } = rig();
    start();
    recognizer().emit([[text, false]]);
    clock.advance(600);
    expect(finals).toEqual(flushed ? [text.trim()] : []);
    recognizer().emit([[text, true]]);
    expect(finals).toEqual([text.trim()]);
  });

  it('re-arms with the newer interim text when a result arrives within 550 ms', () => {
    const { start, recognizer, clock, finals, interims } = rig();
    start();
    recognizer().emit([['good', false]]);
    clock.advance(400);
    recognizer().emit([['good morning', false]]);
    clock.advance(549);
    expect(finals).toEqual([]);
    clock.advance(1);
    expect(finals).toEqual(['good morning']);
    expect(interims).toEqual(['good', 'good morning']);
  });

  it('delivers a final at once and arms a flush for the interim text in the same event', () => {
    const { start, recognizer, clock, finals, interims } = rig();
    start();
    recognizer().emit(
      [
        ['old words', true],
        [' first line', true],
        [' and then', false],
        [' more', false],
      ],
      1,
    );
    expect(finals).toEqual(['first line']);
    expect(interims).toEqual(['and then more']);
    clock.advance(550);
    expect(finals).toEqual(['first line', 'and then more']);
  });

  it('passes empty interim text on and clears a pending flush with it', () => {
    const { start, recognizer, clock, finals, interims } = rig();
    start();
    recognizer().emit([['almost said', false]]);
    recognizer().emit([['', false]]);
    clock.advance(2000);
    expect([finals, interims]).toEqual([[], ['almost said', '']]);
  });
});

describe('DictationCapture duplicate filter', () => {
  it.each([
    // first line, second line, ms between them, delivered lines
    ['See you soon', 'see YOU soon', 2000, ['See you soon']],
    ['See you soon', 'See you soon', 2499, ['See you soon']],
    ['See you soon', 'See you soon', 2500, ['See you soon', 'See you soon']],
    ['See you soon', 'See you soon!', 100, ['See you soon', 'See you soon!']],
    ['  See you soon ', 'See you soon', 100, ['See you soon']],
  ])('"%s" then "%s" after %i ms delivers %j', (first, second, gap, delivered) => {
    const { start, recognizer, clock, finals } = rig();
    start();
    recognizer().emit([[first, true]]);
    clock.advance(gap);
    recognizer().emit([[second, true]]);
    expect(finals).toEqual(delivered);
  });

  it('spans a quick stop and restart', () => {
    const { dictation, start, recognizer, clock, finals } = rig();
    start();
    recognizer().emit([['thanks everyone', true]]);
    dictation.stop();
    start();
    clock.advance(1000);
    recognizer().emit([['Thanks everyone', true]]);
    expect(finals).toEqual(['thanks everyone']);
  });
});

describe('DictationCapture errors', () => {
  it.each([
    ['no-speech', []],
    ['aborted', []],
    ['network', ['Speech recognition error: network']],
    ['not-allowed', ['Speech recognition error: not-allowed']],
  ])('"%s" reports %j and recognition restarts', (code, reported) => {
    const { start, recognizer, errors, dictation } = rig();
    start();
    recognizer().fail(code);
    expect(errors).toEqual(reported);
    expect([recognizer().running, dictation.isActive]).toEqual([true, true]);
  });
});

describe('a recogniser with no service behind it', () => {
  it('is told in one short sentence instead of the server paragraph', () => {
    const { start, recognizer, errors } = rig();
    start();
    const paragraph = 'Avatar Voice in this window transcribes your speech through the studio server, and it has no …';
    (recognizer().onerror as (event: { error: string; message?: string }) => void)({
      error: 'not-configured',
      message: paragraph,
    });
    expect(errors).toEqual([SPEECH_TO_TEXT_MISSING_MESSAGE]);
    expect(errors[0].length).toBeLessThan(80);
  });
});

describe('DictationCapture playback muting', () => {
  it('ignores results while muted and resumes 180 ms after playback ends', () => {
    const { dictation, start, recognizer, clock, finals, interims } = rig();
    start();
    recognizer().emit([['before the voice', false]]);
    dictation.pauseForPlayback();
    expect(recognizer().running).toBe(false);
    clock.advance(1000);
    recognizer().emit([['the studio talking', true]]);
    expect([finals, interims]).toEqual([[], ['before the voice']]);
    dictation.resumeAfterPlayback();
    clock.advance(179);
    expect([dictation.isMuted, recognizer().running]).toEqual([true, false]);
    clock.advance(1);
    expect([dictation.isMuted, recognizer().running]).toEqual([false, true]);
  });

  it('unmutes only 180 ms after the last resume when playbacks overlap', () => {
    const { dictation, start, clock } = rig();
    start();
    dictation.pauseForPlayback();
    dictation.resumeAfterPlayback();
    clock.advance(100);
    dictation.pauseForPlayback();
    clock.advance(500);
    expect(dictation.isMuted).toBe(true);
    dictation.resumeAfterPlayback();
    clock.advance(179);
    expect(dictation.isMuted).toBe(true);
    clock.advance(1);
    expect(dictation.isMuted).toBe(false);
  });
});

describe('DictationCapture stop', () => {
  it('detaches the handlers, cancels a pending flush and stops the recogniser', () => {
    const { dictation, start, recognizer, clock, finals } = rig();
    start();
    const r = recognizer();
    r.emit([['pending words here', false]]);
    dictation.stop();
    expect([r.onresult, r.onend, r.running, dictation.isActive]).toEqual([null, null, false, false]);
    clock.advance(1000);
    r.emit([['late final', true]]);
    expect([finals, clock.pendingTimers, r.starts]).toEqual([[], 0, 1]);
    expect(() => dictation.stop()).not.toThrow();
  });

  it('drops a pending resume', () => {
    const { dictation, start, recognizer, clock } = rig();
    start();
    dictation.pauseForPlayback();
    dictation.resumeAfterPlayback();
    dictation.stop();
    clock.advance(500);
    expect(recognizer().starts).toBe(1);
  });
});
