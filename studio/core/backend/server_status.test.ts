import { describe, expect, it } from 'vitest';
import { isWatchedAddress, parseServerStatus } from './server_status';

describe('the host report on the studio server', () => {
  it('reads the host reply and refuses what is not of its shape', () => {
    const reply = {
      phase: 'failed',
      message: 'The studio server could not start: …',
      logTail: ['a', 7, 'b'],
      generation: 2,
      address: '127.0.0.1:8787',
      logFile: '/s/nuvora/server.log',
    };
    expect(parseServerStatus(reply)).toEqual({ ...reply, logTail: ['a', 'b'] });
    for (const bad of [null, 'running', { ...reply, phase: 'dead' }, { ...reply, generation: '2' }, { phase: 'lost' }])
      expect(parseServerStatus(bad)).toBeNull();
  });

  it.each([
    ['http://127.0.0.1:8787', true],
    ['http://127.0.0.1:8787/', true],
    ['http://localhost:8787', true],
    [' http://127.0.0.1:8787 ', true],
    ['http://127.0.0.1:8788', false],
    ['https://127.0.0.1:8787', false],
    ['http://127.0.0.1:8787/nuvora', false],
    ['http://studio.example.com:8787', false],
    ['http://127.0.0.1', false],
    ['not a url', false],
  ])('%s is the watched 127.0.0.1:8787: %s', (url, watched) => {
    expect(isWatchedAddress(url, '127.0.0.1:8787')).toBe(watched);
  });
});
