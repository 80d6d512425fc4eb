import { describe, expect, it } from 'vitest';
import { workerSocketUrl } from './worker_session';

describe('the worker socket address', () => {
  it.each([
    ['https://pod-7.example.net:8443', 'wss://pod-7.example.net:8443/ws/stream'],
    ['HTTPS://Pod.Example', 'wss://Pod.Example/ws/stream'],
    ['http://10.0.0.5:8000', 'ws://10.0.0.5:8000/ws/stream'],
    ['127.0.0.1:9000', 'ws://127.0.0.1:9000/ws/stream'],
    // A socket address given as the base keeps its host, never doubling the scheme.
    ['ws://127.0.0.1:9000', 'ws://127.0.0.1:9000/ws/stream'],
  ])('%s', (base, url) => {
    expect(workerSocketUrl(base, '/ws/stream')).toBe(url);
  });
});
