// Phrases waiting for live voice conversion. One conversion runs at a time; at most three phrases
// wait behind it, and a fourth pushes out the oldest waiting one (never the running one), so the
// converted voice stays close to what the user is saying now.

export const MAX_WAITING_PHRASES = 3;

export interface PhraseQueue<T> {
  /** A conversion is running. */
  readonly running: boolean;
  /** Oldest first. */
  readonly waiting: readonly T[];
}

export interface QueueStep<T> {
  queue: PhraseQueue<T>;
  /** The phrase to convert now, if one should start. */
  start?: T;
  /** The waiting phrase pushed out by this one. */
  dropped?: T;
}

export function emptyPhraseQueue<T>(): PhraseQueue<T> {
  return { running: false, waiting: [] };
}

/** A new phrase: converted at once when nothing runs, else it waits. */
export function enqueuePhrase<T>(queue: PhraseQueue<T>, phrase: T): QueueStep<T> {
  if (!queue.running) return { queue: { running: true, waiting: [] }, start: phrase };
  const waiting = [...queue.waiting, phrase];
  const dropped = waiting.length > MAX_WAITING_PHRASES ? waiting.shift() : undefined;
  return dropped === undefined ? { queue: { running: true, waiting } } : { queue: { running: true, waiting }, dropped };
}

/** The running conversion is done: the oldest waiting phrase starts, or the queue goes idle. */
export function finishPhrase<T>(queue: PhraseQueue<T>): QueueStep<T> {
  const [next, ...rest] = queue.waiting;
  if (next === undefined) return { queue: emptyPhraseQueue() };
  return { queue: { running: true, waiting: rest }, start: next };
}
