// A recogniser for windows without Web Speech (the desktop host's web view has none): the default
// microphone, resampled to 16 kHz, streams to the studio server's /ws/recognize socket, which cuts
// phrases at pauses and has them transcribed by the speech-to-text service configured there. It
// offers DictationCapture the surface of the platform's recogniser: start, stop, results (one per
// phrase, interim then final), errors with codes, and an end after every stop.
//
// The socket and the microphone outlive a stop for a moment, since dictation stops and restarts
// the recogniser for every flushed line and every line the avatar speaks.

import { backendSocketUrl } from '../core/backend/backend_access';
import type { RecognitionResult, RecognitionResultEvent, RecognitionService, RecognizerPort } from './dictation_lines';
import { pcmMicrophone, type OpenPcmMicrophone, type PcmSource } from './pcm_microphone';
import { errorMessage } from './phrase_voice_capture';

export type { RecognitionService } from './dictation_lines';

export const RECOGNIZE_PATH = '/ws/recognize';
export const RECOGNIZE_PROTOCOL = 'nuvora.recognize';
/** How long the socket and the microphone stay open after a stop that no start follows. */
export const RELEASE_DELAY_MS = 3000;

export const RECOGNITION_UNREACHABLE_MESSAGE =
  "Avatar Voice could not reach the studio server's speech recognition. Check that nuvora-server is running " +
  'and that Settings -> VPS URL points at it.';
export const RECOGNITION_DROPPED_MESSAGE = "The studio server's speech recognition connection ended.";

/** The part of a browser WebSocket the recogniser uses. */
export interface RecognitionSocket {
  binaryType: string;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number; reason: string }) => void) | null;
  onerror: (() => void) | null;
  send(data: string | ArrayBufferView): void;
  close(code?: number, reason?: string): void;
}

export type OpenRecognitionSocket = (url: string, protocols: string[]) => RecognitionSocket;

export interface ServerRecognizerOptions {
  service: RecognitionService;
  openSocket?: OpenRecognitionSocket;
  openMicrophone?: OpenPcmMicrophone;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export interface RecognitionErrorEvent {
  error: string;
  message?: string;
  /** One phrase failed (the service erred, timed out or was busy); later phrases are still heard. */
  transient?: boolean;
}

// Failures of one phrase that the next phrase may not meet; a refused key heals only by a new key.
const PHRASE_FAILURES_THAT_HEAL = new Set(['service', 'timeout', 'network', 'busy']);

// Errors after which this connection can do nothing more.
const FATAL_ERRORS = new Set(['not-configured', 'too-many-sessions']);

function result(text: string, isFinal: boolean): RecognitionResult {
  return { isFinal, length: 1, 0: { transcript: text } };
}

export function recognitionProtocols(accessToken: string): string[] {
  return accessToken ? [RECOGNIZE_PROTOCOL, `nuvora.token.${accessToken}`] : [RECOGNIZE_PROTOCOL];
}

export class ServerRecognizer implements RecognizerPort {
  continuous = false;
  interimResults = false;
  lang = 'en-US';
  onresult: ((event: RecognitionResultEvent) => void) | null = null;
  onerror: ((event: RecognitionErrorEvent) => void) | null = null;
  onend: (() => void) | null = null;
  onstart: (() => void) | null = null;

  private listening = false;
  private socket: RecognitionSocket | null = null;
  private ready = false;
  private reported = false;
  private mic: PcmSource | null = null;
  private micOpening = false;
  private releaseTimer: unknown = null;
  private readonly service: RecognitionService;
  private readonly openSocket: OpenRecognitionSocket;
  private readonly openMicrophone: OpenPcmMicrophone;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(options: ServerRecognizerOptions) {
    this.service = options.service;
    // A WebSocket is one; its handler types only name the event classes more precisely.
    this.openSocket =
      options.openSocket ?? ((url, protocols) => new WebSocket(url, protocols) as unknown as RecognitionSocket);
    this.openMicrophone = options.openMicrophone ?? pcmMicrophone();
    this.setTimer = options.setTimeout ?? ((run, ms) => globalThis.setTimeout(run, ms));
    this.clearTimer = options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number));
  }

  start(): void {
    if (this.listening) throw new Error('Speech recognition has already started.');
    this.listening = true;
    this.cancelRelease();
    if (!this.socket) return this.connect();
    if (this.ready) this.begin();
  }

  stop(): void {
    if (!this.listening) return;
    this.listening = false;
    // The phrase in progress is cut now; its text still arrives as a result.
    this.sendJson({ type: 'flush' });
    this.setTimer(() => this.onend?.(), 0);
    this.cancelRelease();
    this.releaseTimer = this.setTimer(() => {
      this.releaseTimer = null;
      if (!this.listening) this.release();
    }, RELEASE_DELAY_MS);
  }

  private connect(): void {
    this.reported = false;
    this.ready = false;
    let socket: RecognitionSocket;
    try {
      socket = this.openSocket(
        backendSocketUrl(this.service.vpsUrl, RECOGNIZE_PATH),
        recognitionProtocols(this.service.accessToken),
      );
    } catch {
      this.fail('network', RECOGNITION_UNREACHABLE_MESSAGE);
      return this.ended();
    }
    socket.binaryType = 'arraybuffer';
    socket.onmessage = (event) => this.handleMessage(socket, event.data);
    socket.onclose = () => this.handleClose(socket);
    // The close that follows an error says what happened.
    socket.onerror = () => undefined;
    this.socket = socket;
  }

  private begin(): void {
    this.sendJson({ type: 'start', language: this.lang });
    this.onstart?.();
    if (this.mic || this.micOpening) return;
    this.micOpening = true;
    const socket = this.socket;
    this.openMicrophone((samples) => {
      if (this.listening && this.ready && this.socket === socket) socket?.send(samples);
    }).then(
      (mic) => {
        this.micOpening = false;
        if (this.socket !== socket || !socket) return mic.stop();
        this.mic = mic;
      },
      (error: unknown) => {
        this.micOpening = false;
        if (this.socket !== socket) return;
        this.fail(
          'audio-capture',
          `Microphone access failed for Avatar Voice: ${errorMessage(error, 'no microphone')}`,
        );
        this.release();
        this.ended();
      },
    );
  }

  private handleMessage(socket: RecognitionSocket, data: unknown): void {
    if (socket !== this.socket || typeof data !== 'string') return;
    let message: { type?: unknown; text?: unknown; error?: unknown; message?: unknown };
    try {
      message = JSON.parse(data) as typeof message;
    } catch {
      return;
    }
    const text = typeof message.text === 'string' ? message.text : '';
    switch (message.type) {
      case 'ready':
        this.ready = true;
        if (this.listening) this.begin();
        return;
      case 'interim':
        return this.emit(text, false);
      case 'final':
        return this.emit(text, true);
      case 'error': {
        const code = typeof message.error === 'string' ? message.error : 'network';
        const said = typeof message.message === 'string' ? message.message : undefined;
        if (FATAL_ERRORS.has(code)) return this.fail(code, said);
        const event: RecognitionErrorEvent = said === undefined ? { error: code } : { error: code, message: said };
        if (PHRASE_FAILURES_THAT_HEAL.has(code)) event.transient = true;
        this.onerror?.(event);
        return;
      }
    }
  }

  private emit(text: string, isFinal: boolean): void {
    this.onresult?.({ resultIndex: 0, results: [result(text, isFinal)] });
  }

  private handleClose(socket: RecognitionSocket): void {
    if (socket !== this.socket) return;
    const wasReady = this.ready;
    this.release();
    if (!this.listening) return;
    this.fail('network', wasReady ? RECOGNITION_DROPPED_MESSAGE : RECOGNITION_UNREACHABLE_MESSAGE);
    this.ended();
  }

  /** One error per connection: the first says why; what follows from it would only repeat it. */
  private fail(code: string, message?: string): void {
    if (this.reported) return;
    this.reported = true;
    this.onerror?.(message === undefined ? { error: code } : { error: code, message });
  }

  private ended(): void {
    if (!this.listening) return;
    this.listening = false;
    this.setTimer(() => this.onend?.(), 0);
  }

  private sendJson(message: object): void {
    if (this.socket && this.ready) this.socket.send(JSON.stringify(message));
  }

  private release(): void {
    this.cancelRelease();
    const socket = this.socket;
    this.socket = null;
    this.ready = false;
    this.mic?.stop();
    this.mic = null;
    if (socket) {
      socket.onmessage = null;
      socket.onclose = null;
      try {
        socket.close(1000);
      } catch {
        // Already closed.
      }
    }
  }

  private cancelRelease(): void {
    if (this.releaseTimer !== null) this.clearTimer(this.releaseTimer);
    this.releaseTimer = null;
  }
}
