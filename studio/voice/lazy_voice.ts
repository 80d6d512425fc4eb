// The phrase capture (the voice road's microphone, segmenter and WAV writer) and the studio server's
// recogniser are loaded when they first start, so a studio that never speaks never loads them.

import type { PhraseVoiceCaptureSlot } from '../core/controller/engine_slots';
import { LazyModule } from '../engines/lazy_engines';
import type { RecognizerPort } from './dictation_lines';

type StartOptions = Parameters<PhraseVoiceCaptureSlot['start']>[0];

export function lazyPhraseCapture(load: () => Promise<PhraseVoiceCaptureSlot>): PhraseVoiceCaptureSlot {
  const capture = new LazyModule(load);
  // A stop while the code loads cancels that start; a pause then holds once it has started.
  let generation = 0;
  let paused = false;
  return {
    async start(options: StartOptions) {
      const mine = (generation += 1);
      const real = await capture.load();
      if (mine !== generation) return false;
      const started = await real.start(options);
      if (started && paused && mine === generation) real.pauseForPlayback();
      return started;
    },
    stop() {
      generation += 1;
      paused = false;
      capture.current?.stop();
    },
    pauseForPlayback() {
      paused = true;
      capture.current?.pauseForPlayback();
    },
    resumeAfterPlayback() {
      paused = false;
      capture.current?.resumeAfterPlayback();
    },
  };
}

/**
 * The studio server's recogniser, its code loaded by the first start. Settings and handlers made
 * before then reach it once loaded; a stop meanwhile ends the start as the recogniser would (onend).
 */
export function lazyRecognizer(load: () => Promise<RecognizerPort>): RecognizerPort {
  let real: RecognizerPort | null = null;
  let starting = false;
  const proxy: RecognizerPort = {
    continuous: false,
    interimResults: false,
    lang: 'en-US',
    onresult: null,
    onerror: null,
    onend: null,
    onstart: null,
    start() {
      if (real) return adopt(real).start();
      if (starting) throw new Error('Speech recognition has already started.');
      starting = true;
      load().then(
        (made) => {
          if (!starting) return;
          starting = false;
          real = made;
          adopt(made).start();
        },
        (error: unknown) => {
          if (!starting) return;
          starting = false;
          proxy.onerror?.({ error: 'network', message: errorText(error) });
          proxy.onend?.();
        },
      );
    },
    stop() {
      if (real) return real.stop();
      if (!starting) return;
      starting = false;
      setTimeout(() => proxy.onend?.(), 0);
    },
  };
  // The handlers read the proxy's at each call, so later assignments still count.
  const adopt = (target: RecognizerPort): RecognizerPort => {
    target.continuous = proxy.continuous;
    target.interimResults = proxy.interimResults;
    target.lang = proxy.lang;
    target.onresult = (event) => proxy.onresult?.(event);
    target.onerror = (event) => proxy.onerror?.(event);
    target.onend = () => proxy.onend?.();
    target.onstart = () => proxy.onstart?.();
    return target;
  };
  return proxy;
}

function errorText(error: unknown): string {
  return `The speech recogniser could not be loaded: ${error instanceof Error ? error.message : String(error)}`;
}
