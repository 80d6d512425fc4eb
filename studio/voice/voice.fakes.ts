// Test doubles for the voice modules' ports: a scripted audio element, speech synthesis, a manual
// clock with timers, and deferred promises to hold an operation at any of its waits.

import { vi } from 'vitest';
import type { FetchPort } from '../core/backend/backend_access';
import type { SpeechSynthesisPort, VoiceAudioElement, VoiceUtterance } from './voice_playback';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = void>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every already-queued promise continuation run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

export class FakeAudioElement implements VoiceAudioElement {
  volume = 1;
  src = '';
  currentTime = 0;
  onended: ((event: Event) => unknown) | null = null;
  onerror: ((event: Event) => unknown) | null = null;
  readonly calls: string[] = [];
  /** How play() answers: at once, with a refusal, or when `playGate` settles. */
  playMode: 'start' | 'refuse' | 'gate' | 'throw' = 'start';
  playGate = deferred();
  sinkMode: 'ok' | 'fail' | 'gate' = 'ok';
  sinkGate = deferred();
  readonly sinkIds: string[] = [];
  setSinkId?: (sinkId: string) => Promise<void>;

  constructor(routable = true) {
    if (routable) this.setSinkId = (sinkId) => this.routeTo(sinkId);
  }

  private async routeTo(sinkId: string): Promise<void> {
    this.sinkIds.push(sinkId);
    if (this.sinkMode === 'fail') throw new Error('NotFoundError');
    if (this.sinkMode === 'gate') await this.sinkGate.promise;
  }

  play(): Promise<void> {
    this.calls.push(`play ${this.src}`);
    if (this.playMode === 'throw') throw new Error('play unsupported');
    if (this.playMode === 'refuse') return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    if (this.playMode === 'gate') return this.playGate.promise;
    return Promise.resolve();
  }

  pause(): void {
    this.calls.push('pause');
  }

  load(): void {
    this.calls.push('load');
  }

  removeAttribute(name: string): void {
    this.calls.push(`remove ${name}`);
    if (name === 'src') this.src = '';
  }

  get playCount(): number {
    return this.calls.filter((call) => call.startsWith('play ')).length;
  }
}

export class FakeUtterance implements VoiceUtterance {
  lang = '';
  rate = 1;
  onstart: ((event: Event) => unknown) | null = null;
  onend: ((event: Event) => unknown) | null = null;
  onerror: ((event: Event) => unknown) | null = null;
  constructor(readonly text: string) {}
}

export class FakeSpeech implements SpeechSynthesisPort {
  readonly spoken: FakeUtterance[] = [];
  cancels = 0;
  cancel(): void {
    this.cancels += 1;
  }
  speak(utterance: VoiceUtterance): void {
    this.spoken.push(utterance as FakeUtterance);
  }
  createUtterance(text: string): VoiceUtterance {
    return new FakeUtterance(text);
  }
}

interface PendingTimer {
  id: number;
  at: number;
  run: () => void;
}

/** A manual clock: `now` only moves through `advance`, which fires due timers in order. */
export class FakeClock {
  private time: number;
  private nextId = 1;
  private timers: PendingTimer[] = [];

  constructor(start = 0) {
    this.time = start;
  }

  readonly now = (): number => this.time;

  readonly setTimeout = (run: () => void, ms: number): number => {
    const id = this.nextId++;
    this.timers.push({ id, at: this.time + Math.max(0, ms), run });
    return id;
  };

  readonly clearTimeout = (id: unknown): void => {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  };

  get pendingTimers(): number {
    return this.timers.length;
  }

  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((timer) => timer !== due);
      this.time = due.at;
      due.run();
    }
    this.time = end;
  }
}

export interface SentRequest {
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
  signal?: AbortSignal | null;
}

/** A fetch that records each request and answers with the given [status, body] replies in turn. */
export function replying(...replies: Array<[number, string]>) {
  const sent: SentRequest[] = [];
  const fetch = vi.fn<FetchPort>(async (url, init) => {
    sent.push({
      url,
      headers: init?.headers as Record<string, string>,
      body: JSON.parse(String(init?.body)),
      signal: init?.signal,
    });
    const [status, body] = replies[Math.min(sent.length, replies.length) - 1];
    return new Response(body, { status });
  });
  return { fetch, sent };
}
