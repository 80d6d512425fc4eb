import { describe, expect, it } from 'vitest';
import { MAX_WAITING_PHRASES, emptyPhraseQueue, enqueuePhrase, finishPhrase, type PhraseQueue } from './phrase_queue';

/** Feeds arrivals ("p1") and finished conversions ("done") and lists the phrases in the order they start. */
function replay(events: string[]) {
  let queue: PhraseQueue<string> = emptyPhraseQueue();
  const started: string[] = [];
  const dropped: string[] = [];
  for (const event of events) {
    const step = event === 'done' ? finishPhrase(queue) : enqueuePhrase(queue, event);
    queue = step.queue;
    if (step.start) started.push(step.start);
    if (step.dropped) dropped.push(step.dropped);
  }
  return { queue, started, dropped };
}

describe('phrase queue', () => {
  it.each([
    {
      name: 'an idle queue converts a phrase at once',
      events: ['p1'],
      started: ['p1'],
      dropped: [],
      waiting: [],
      running: true,
    },
    {
      name: 'three phrases wait behind a running conversion',
      events: ['p1', 'p2', 'p3', 'p4'],
      started: ['p1'],
      dropped: [],
      waiting: ['p2', 'p3', 'p4'],
      running: true,
    },
    {
      name: 'a fourth waiting phrase drops the oldest waiting one, not the running one',
      events: ['p1', 'p2', 'p3', 'p4', 'p5'],
      started: ['p1'],
      dropped: ['p2'],
      waiting: ['p3', 'p4', 'p5'],
      running: true,
    },
    {
      name: 'finished conversions take the waiting phrases oldest first, then go idle',
      events: ['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'done', 'done', 'done', 'done'],
      started: ['p1', 'p4', 'p5', 'p6'],
      dropped: ['p2', 'p3'],
      waiting: [],
      running: false,
    },
    {
      name: 'a phrase after the queue went idle starts at once again',
      events: ['p1', 'done', 'p2'],
      started: ['p1', 'p2'],
      dropped: [],
      waiting: [],
      running: true,
    },
  ])('$name', ({ events, started, dropped, waiting, running }) => {
    const result = replay(events);
    expect(result.started).toEqual(started);
    expect(result.dropped).toEqual(dropped);
    expect(result.queue.waiting).toEqual(waiting);
    expect(result.queue.running).toBe(running);
  });

  it('never holds more than the bound however many phrases arrive', () => {
    const events = Array.from({ length: 40 }, (_, i) => `p${i}`);
    const { queue, dropped } = replay(events);
    expect(queue.waiting).toHaveLength(MAX_WAITING_PHRASES);
    expect(queue.waiting).toEqual(['p37', 'p38', 'p39']);
    expect(dropped).toHaveLength(40 - 1 - MAX_WAITING_PHRASES);
  });
});
