// Dictation through the platform's speech recogniser, or where the window has none (the desktop
// host's web view) through the studio server's: restarted whenever it ends, interim text flushed
// after 550 ms without news (so a line is spoken before the recogniser decides it is final), and
// muted while the studio's own voice plays.

import { SPEECH_TO_TEXT_MISSING_MESSAGE } from '../core/backend/service_setup';
import {
  DICTATION_RESUME_DELAY_MS,
  EMPTY_FLUSH_MEMORY,
  FAST_FLUSH_DELAY_MS,
  acceptLine,
  wantsFastFlush,
  wordsOf,
  type FlushMemory,
  type RecognitionResultEvent,
  type RecognitionService,
  type RecognizerPort,
} from './dictation_lines';

export type { RecognizerPort } from './dictation_lines';

export const RECOGNITION_UNAVAILABLE_MESSAGE =
  'Live speech recognition is unavailable: this window offers no speech recogniser.';
const IGNORED_ERRORS = new Set(['no-speech', 'aborted']);

export type RecognizerConstructor = new () => RecognizerPort;

export interface DictationCaptureOptions {
  /** null when the platform has none; by default the standard or vendor-prefixed recogniser. */
  SpeechRecognition?: RecognizerConstructor | null;
  /** The recogniser used where the platform has none, given the studio server to reach. */
  serverRecognizer?: ((service: RecognitionService) => RecognizerPort) | null;
  /** Wall clock, milliseconds since the epoch. */
  now?: () => number;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export interface DictationStartOptions {
  langCode: string;
  /** The studio server, for the server's recogniser. */
  service?: RecognitionService;
  onInterim?: (text: string) => void;
  onFinal: (line: string) => void;
  /** A failure that ends dictation. */
  onError?: (message: string) => void;
  /** A failure of one phrase; dictation keeps listening. */
  onSetback?: (message: string) => void;
}

function platformRecognizer(): RecognizerConstructor | null {
  const scope = globalThis as { SpeechRecognition?: unknown; webkitSpeechRecognition?: unknown };
  return ((scope.SpeechRecognition ?? scope.webkitSpeechRecognition) as RecognizerConstructor | undefined) ?? null;
}

function ignoringFailure(action: () => void): void {
  try {
    action();
  } catch {
    // Stopping an idle or restarting a running recogniser throws; neither matters here.
  }
}

export class DictationCapture {
  private recognition: RecognizerPort | null = null;
  private active = false;
  private mutedForPlayback = false;
  private resumeTimer: unknown = null;
  private fastFlushTimer: unknown = null;
  // Survives stop, so the duplicate filter also spans a quick restart.
  private flushed: FlushMemory = EMPTY_FLUSH_MEMORY;
  private handlers: DictationStartOptions | null = null;
  // The answer of a start through the studio server, given once the server is listening (or not).
  private pendingStart: ((started: boolean) => void) | null = null;
  private readonly Recognizer: () => RecognizerConstructor | null;
  private readonly serverRecognizer: ((service: RecognitionService) => RecognizerPort) | null;
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(options: DictationCaptureOptions = {}) {
    const given = options.SpeechRecognition;
    this.Recognizer = given === undefined ? platformRecognizer : () => given;
    this.serverRecognizer = options.serverRecognizer ?? null;
    this.now = options.now ?? Date.now;
    this.setTimer = options.setTimeout ?? ((run, ms) => globalThis.setTimeout(run, ms));
    this.clearTimer = options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number));
  }

  isSupported(): boolean {
    return this.Recognizer() !== null || this.serverRecognizer !== null;
  }

  // The platform's own recogniser when there is one (Chromium keeps Web Speech), else the server's.
  private makeRecognizer(
    service: RecognitionService | undefined,
  ): { recognition: RecognizerPort; remote: boolean } | null {
    const Recognizer = this.Recognizer();
    if (Recognizer) return { recognition: new Recognizer(), remote: false };
    if (this.serverRecognizer && service) return { recognition: this.serverRecognizer(service), remote: true };
    return null;
  }

  private settleStart(started: boolean): void {
    const settle = this.pendingStart;
    this.pendingStart = null;
    settle?.(started);
  }

  get isActive(): boolean {
    return this.active;
  }

  get isMuted(): boolean {
    return this.mutedForPlayback;
  }

  /**
   * True when recognition started. Through the studio server the answer comes once the server is
   * listening, so that a server that cannot transcribe never shows the voice as on.
   */
  start(options: DictationStartOptions): boolean | Promise<boolean> {
    this.stop();
    const made = this.makeRecognizer(options.service);
    if (!made) {
      options.onError?.(RECOGNITION_UNAVAILABLE_MESSAGE);
      return false;
    }
    const { recognition, remote } = made;
    recognition.continuous = true;
    recognition.interimResults = true;
    recognition.lang = options.langCode;
    recognition.onresult = (event) => this.handleResult(event);
    recognition.onerror = (event) => this.handleError(event);
    recognition.onend = () => this.handleEnd();
    this.handlers = options;
    this.active = true;
    this.mutedForPlayback = false;
    this.recognition = recognition;
    try {
      recognition.start();
    } catch {
      this.active = false;
      return false;
    }
    if (!remote) return true;
    recognition.onstart = () => this.settleStart(true);
    return new Promise<boolean>((resolve) => (this.pendingStart = resolve));
  }

  private deliver(text: string): void {
    const accepted = acceptLine(this.flushed, text, this.now());
    if (!accepted) return;
    this.flushed = accepted.memory;
    this.handlers?.onFinal(accepted.line);
  }

  private handleResult(event: RecognitionResultEvent): void {
    if (!this.active || this.mutedForPlayback) return;
    const { finals, interim } = wordsOf(event);
    for (const final of finals) {
      this.cancelFastFlush();
      this.deliver(final);
    }
    this.handlers?.onInterim?.(interim);
    this.cancelFastFlush();
    if (wantsFastFlush(interim)) this.armFastFlush(interim);
  }

  // Delivers the interim words and stops the recogniser; its end restarts it on a fresh utterance.
  private armFastFlush(interim: string): void {
    this.fastFlushTimer = this.setTimer(() => {
      this.fastFlushTimer = null;
      if (!this.active || this.mutedForPlayback) return;
      this.deliver(interim);
      const recognition = this.recognition;
      if (recognition) ignoringFailure(() => recognition.stop());
    }, FAST_FLUSH_DELAY_MS);
  }

  private handleError(event: { error: string; message?: string; transient?: boolean }): void {
    if (IGNORED_ERRORS.has(event.error)) return;
    if (event.transient) {
      this.handlers?.onSetback?.(event.message ?? `Speech recognition error: ${event.error}`);
      return;
    }
    // Reported first, so that the failure is known by the time the start answers no. The server's
    // own text for a missing service is a paragraph; the studio says it short and links to set-up.
    const message =
      event.error === 'not-configured'
        ? SPEECH_TO_TEXT_MISSING_MESSAGE
        : (event.message ?? `Speech recognition error: ${event.error}`);
    this.handlers?.onError?.(message);
    this.settleStart(false);
  }

  private handleEnd(): void {
    this.settleStart(false);
    const recognition = this.recognition;
    if (this.active && !this.mutedForPlayback && recognition) ignoringFailure(() => recognition.start());
  }

  stop(): void {
    this.settleStart(false);
    this.active = false;
    this.mutedForPlayback = false;
    this.cancelResume();
    this.cancelFastFlush();
    const recognition = this.recognition;
    this.recognition = null;
    if (!recognition) return;
    recognition.onresult = null;
    recognition.onend = null;
    recognition.onstart = null;
    ignoringFailure(() => recognition.stop());
  }

  pauseForPlayback(): void {
    this.mutedForPlayback = true;
    this.cancelResume();
    this.cancelFastFlush();
    const recognition = this.recognition;
    if (this.active && recognition) ignoringFailure(() => recognition.stop());
  }

  resumeAfterPlayback(): void {
    this.cancelResume();
    this.resumeTimer = this.setTimer(() => {
      this.mutedForPlayback = false;
      this.resumeTimer = null;
      const recognition = this.recognition;
      if (this.active && recognition) ignoringFailure(() => recognition.start());
    }, DICTATION_RESUME_DELAY_MS);
  }

  private cancelResume(): void {
    if (this.resumeTimer !== null) this.clearTimer(this.resumeTimer);
    this.resumeTimer = null;
  }

  private cancelFastFlush(): void {
    if (this.fastFlushTimer !== null) this.clearTimer(this.fastFlushTimer);
    this.fastFlushTimer = null;
  }
}
