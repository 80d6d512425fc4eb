import { describe, expect, it } from 'vitest';
import type { PhraseVoiceCaptureSlot } from '../core/controller/engine_slots';
import type { RecognizerPort } from './dictation_lines';
import { lazyPhraseCapture, lazyRecognizer } from './lazy_voice';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A load that waits for `finish`, and the calls the loaded object received. */
function deferredLoad<T>(make: (log: string[]) => T) {
  const log: string[] = [];
  let finish: (ok: boolean) => void = () => {};
  const load = () =>
    new Promise<T>((resolve, reject) => {
      finish = (ok) => (ok ? resolve(make(log)) : reject(new Error('chunk failed')));
    });
  return { log, load, finish: (ok: boolean) => finish(ok) };
}

const capture = (log: string[]): PhraseVoiceCaptureSlot => ({
  start: async () => (log.push('start'), true),
  stop: () => void log.push('stop'),
  pauseForPlayback: () => void log.push('pause'),
  resumeAfterPlayback: () => void log.push('resume'),
});

describe('the phrase capture loaded by its first start', () => {
  it('a stop while it loads cancels that start', async () => {
    const { log, load, finish } = deferredLoad(capture);
    const slot = lazyPhraseCapture(load);
    const started = slot.start({ onPhrase: () => {}, onError: () => {} });
    slot.stop();
    finish(true);
    expect(await started).toBe(false);
    expect(log).toEqual([]);
  });

  it('a pause while it loads holds once it has started; later calls forward', async () => {
    const { log, load, finish } = deferredLoad(capture);
    const slot = lazyPhraseCapture(load);
    const started = slot.start({ onPhrase: () => {}, onError: () => {} });
    slot.pauseForPlayback();
    finish(true);
    expect(await started).toBe(true);
    slot.resumeAfterPlayback();
    slot.stop();
    expect(log).toEqual(['start', 'pause', 'resume', 'stop']);
  });
});

function recognizer(log: string[]): RecognizerPort {
  const port: RecognizerPort = {
    continuous: false,
    interimResults: false,
    lang: '',
    onresult: null,
    onerror: null,
    onend: null,
    start: () => {
      log.push(`start ${port.lang} ${port.continuous} ${port.interimResults}`);
      port.onstart?.();
    },
    stop: () => {
      log.push('stop');
      port.onend?.();
    },
  };
  return port;
}

describe('the server recogniser loaded by its first start', () => {
  it('hands settings and handlers set before then to the loaded one', async () => {
    const { log, load, finish } = deferredLoad(recognizer);
    const port = lazyRecognizer(load);
    const events: string[] = [];
    Object.assign(port, { continuous: true, interimResults: true, lang: 'de-DE' });
    port.onstart = () => events.push('started');
    port.start();
    port.onend = () => events.push('ended');
    finish(true);
    await settle();
    port.stop();
    expect(log).toEqual(['start de-DE true true', 'stop']);
    expect(events).toEqual(['started', 'ended']);
  });

  it.each([
    ['a stop while it loads', true, ['ended'], []],
    ['a failed load', false, ['error network', 'ended'], []],
  ])('%s ends the start without the loaded one running', async (_name, ok, expected, loadedLog) => {
    const { log, load, finish } = deferredLoad(recognizer);
    const port = lazyRecognizer(load);
    const events: string[] = [];
    port.onerror = (event) => events.push(`error ${event.error}`);
    port.onend = () => events.push('ended');
    port.start();
    if (ok) port.stop();
    finish(ok);
    await settle();
    await settle();
    expect(events).toEqual(expected);
    expect(log).toEqual(loadedLog);
  });
});
