import { SPEECH_TO_TEXT_MISSING_MESSAGE } from '../core/backend/service_setup';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DictationCapture } from './dictation_capture';
import {
  RECOGNITION_DROPPED_MESSAGE,
  RECOGNITION_UNREACHABLE_MESSAGE,
  RELEASE_DELAY_MS,
  ServerRecognizer,
  type RecognitionSocket,
} from './server_recognizer';

class FakeSocket implements RecognitionSocket {
  binaryType = 'blob';
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: { code: number; reason: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  readonly sent: unknown[] = [];
  closed = false;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}
  send(data: string | ArrayBufferView): void {
    this.sent.push(typeof data === 'string' ? (JSON.parse(data) as unknown) : data);
  }
  close(): void {
    this.closed = true;
  }
  // The server's side.
  say(message: object): void {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  end(code = 1006): void {
    this.onclose?.({ code, reason: '' });
  }
  get messages(): unknown[] {
    return this.sent.filter((item) => !(item instanceof Int16Array));
  }
  get audio(): Int16Array[] {
    return this.sent.filter((item): item is Int16Array => item instanceof Int16Array);
  }
}

function setup({ micFails = false } = {}) {
  const sockets: FakeSocket[] = [];
  const mic = { feed: (_samples: Int16Array) => undefined as void, stopped: 0, opened: 0 };
  const dictation = new DictationCapture({
    SpeechRecognition: null,
    serverRecognizer: (service) =>
      new ServerRecognizer({
        service,
        openSocket: (url, protocols) => {
          const socket = new FakeSocket(url, protocols);
          sockets.push(socket);
          return socket;
        },
        openMicrophone: (onPcm) => {
          mic.opened += 1;
          if (micFails) return Promise.reject(new Error('Permission denied'));
          mic.feed = onPcm;
          return Promise.resolve({ stop: () => void (mic.stopped += 1) });
        },
      }),
  });
  const events: string[] = [];
  const started = dictation.start({
    langCode: 'es-ES',
    service: { vpsUrl: 'http://127.0.0.1:8787/', accessToken: 'tok123' },
    onInterim: (text) => events.push(`interim: ${text}`),
    onFinal: (line) => events.push(`final: ${line}`),
    onError: (message) => events.push(`error: ${message}`),
    onSetback: (message) => events.push(`setback: ${message}`),
  });
  const socket = () => sockets.at(-1)!;
  return { dictation, sockets, socket, mic, events, started };
}

async function ready(socket: FakeSocket): Promise<void> {
  socket.say({ type: 'ready', engine: 'openai', sampleRate: 16000 });
  await Promise.resolve();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the studio server recogniser behind dictation', () => {
  it('streams the microphone to /ws/recognize and turns its results into lines', async () => {
    const { socket, mic, events, started } = setup();
    expect(socket().url).toBe('ws://127.0.0.1:8787/ws/recognize');
    expect(socket().protocols).toEqual(['nuvora.recognize', 'nuvora.token.tok123']);
    // Nothing is recorded before the server says it can transcribe.
    expect(mic.opened).toBe(0);
    await ready(socket());
    // The start answers yes once the server listens.
    expect(await started).toBe(true);
    expect(socket().messages).toEqual([{ type: 'start', language: 'es-ES' }]);
    mic.feed(new Int16Array([1, 2, 3]));
    expect(socket().audio).toEqual([new Int16Array([1, 2, 3])]);

    socket().say({ type: 'interim', phrase: 1, text: 'Hola a' });
    socket().say({ type: 'final', phrase: 1, text: 'Hola a todos.' });
    socket().say({ type: 'final', phrase: 2, text: '' });
    socket().say({ type: 'final', phrase: 3, text: 'Buenos días' });
    expect(events).toEqual([
      'interim: Hola a',
      'final: Hola a todos.',
      'interim: ',
      'interim: ',
      'final: Buenos días',
      'interim: ',
    ]);
  });

  it.each([
    {
      // One phrase lost: dictation goes on, and the next phrase is heard.
      name: 'a phrase the service could not transcribe',
      act: (s: FakeSocket) => {
        s.say({ type: 'error', error: 'timeout', phrase: 2, message: 'OpenAI did not answer within 15 s' });
        s.say({ type: 'final', phrase: 3, text: 'Still here' });
      },
      errors: ['setback: OpenAI did not answer within 15 s', 'final: Still here', 'interim: '],
    },
    {
      name: 'a phrase the service failed with 500',
      act: (s: FakeSocket) => s.say({ type: 'error', error: 'service', phrase: 1, message: 'OpenAI answered 500' }),
      errors: ['setback: OpenAI answered 500'],
    },
    {
      // A refused key does not heal by itself: dictation ends.
      name: 'a key the service refused',
      act: (s: FakeSocket) =>
        s.say({ type: 'error', error: 'refused', phrase: 1, message: 'OpenAI refused the configured API key' }),
      errors: ['error: OpenAI refused the configured API key'],
    },
    {
      name: 'a server without a speech-to-text service, which then closes',
      act: (s: FakeSocket) => {
        s.say({ type: 'error', error: 'not-configured', message: 'Set openai.api_key …' });
        s.end(4003);
      },
      // The server's paragraph is said in the studio's one sentence, which links to the set-up.
      errors: [`error: ${SPEECH_TO_TEXT_MISSING_MESSAGE}`],
    },
    {
      name: 'a server that goes away',
      act: (s: FakeSocket) => s.end(1006),
      errors: [`error: ${RECOGNITION_DROPPED_MESSAGE}`],
    },
    {
      name: 'an error without a message',
      act: (s: FakeSocket) => s.say({ type: 'error', error: 'busy' }),
      errors: ['setback: Speech recognition error: busy'],
    },
  ])('reports $name once, in words', async ({ act, errors }) => {
    const { socket, events } = setup();
    await ready(socket());
    act(socket());
    expect(events).toEqual(errors);
  });

  it.each([
    { name: 'cannot be reached', act: (s: FakeSocket) => s.end(1006), error: RECOGNITION_UNREACHABLE_MESSAGE },
    {
      name: 'has no speech-to-text service',
      act: (s: FakeSocket) => {
        s.say({ type: 'error', error: 'not-configured', message: 'Set openai.api_key …' });
        s.end(4003);
      },
      error: SPEECH_TO_TEXT_MISSING_MESSAGE,
    },
  ])('a server that $name makes the start answer no, after saying why', async ({ act, error }) => {
    const { socket, mic, events, started } = setup();
    act(socket());
    expect(await started).toBe(false);
    expect(events).toEqual([`error: ${error}`]);
    expect(mic.opened).toBe(0);
  });

  it('a refused microphone is an error and closes the socket', async () => {
    const refused = setup({ micFails: true });
    void refused.started;
    await ready(refused.socket());
    await Promise.resolve();
    expect(refused.events).toEqual(['error: Microphone access failed for Avatar Voice: Permission denied']);
    expect(refused.socket().closed).toBe(true);
  });

  it('a fast flush stops and restarts on the same socket, and the phrase in progress is cut', async () => {
    const { socket, sockets, mic, events } = setup();
    await ready(socket());
    socket().say({ type: 'interim', phrase: 1, text: 'hello there' });
    vi.advanceTimersByTime(550);
    expect(events).toEqual(['interim: hello there', 'final: hello there']);
    expect(socket().messages.at(-1)).toEqual({ type: 'flush' });
    vi.advanceTimersByTime(1);
    // Restarted by its end: the same socket gets a new start, audio flows again.
    expect(sockets).toHaveLength(1);
    expect(socket().messages.at(-1)).toEqual({ type: 'start', language: 'es-ES' });
    mic.feed(new Int16Array([9]));
    expect(socket().audio.at(-1)).toEqual(new Int16Array([9]));
    // The service's own final of the same words is not spoken twice.
    socket().say({ type: 'final', phrase: 1, text: 'Hello there' });
    expect(events.filter((event) => event.startsWith('final'))).toEqual(['final: hello there']);
  });

  it('sends no audio and delivers nothing while the avatar speaks', async () => {
    const { dictation, socket, mic, events } = setup();
    await ready(socket());
    dictation.pauseForPlayback();
    vi.advanceTimersByTime(1000);
    const sent = socket().audio.length;
    mic.feed(new Int16Array([5]));
    socket().say({ type: 'final', phrase: 1, text: 'the avatar itself' });
    expect(socket().audio).toHaveLength(sent);
    expect(events).toEqual([]);
    dictation.resumeAfterPlayback();
    vi.advanceTimersByTime(180);
    mic.feed(new Int16Array([6]));
    expect(socket().audio.at(-1)).toEqual(new Int16Array([6]));
  });

  it('releases the socket and the microphone a moment after dictation stops', async () => {
    const { dictation, socket, mic } = setup();
    await ready(socket());
    await Promise.resolve();
    dictation.stop();
    vi.advanceTimersByTime(RELEASE_DELAY_MS - 1);
    expect(socket().closed).toBe(false);
    vi.advanceTimersByTime(1);
    expect(socket().closed).toBe(true);
    expect(mic.stopped).toBe(1);
  });
});
