import { describe, expect, it, vi } from 'vitest';
import { backendSocketUrl, backendUrl, failureMessage, requestJson, type FetchPort } from './backend_access';

describe('backend addresses', () => {
  it.each([
    ['http://127.0.0.1:8787', '/health', 'http://127.0.0.1:8787/health'],
    ['http://127.0.0.1:8787///', '/health', 'http://127.0.0.1:8787/health'],
    ['https://studio.example/base/', '/api/x', 'https://studio.example/base/api/x'],
  ])('%s + %s', (base, path, url) => {
    expect(backendUrl(base, path)).toBe(url);
  });

  it.each([
    ['http://127.0.0.1:8787/', 'ws://127.0.0.1:8787/ws'],
    ['https://studio.example//', 'wss://studio.example/ws'],
    ['HTTPS://studio.example', 'wss://studio.example/ws'],
  ])('socket address of %s', (base, url) => {
    expect(backendSocketUrl(base, '/ws')).toBe(url);
  });
});

describe('failure messages', () => {
  it.each([
    [{ error: 'Voice service down' }, 'Voice service down'],
    [{ error: '' }, 'fallback'],
    [{ error: 42 }, 'fallback'],
    [{}, 'fallback'],
  ])('%j', (body, message) => {
    expect(failureMessage(body, 'fallback')).toBe(message);
  });
});

function replying(status: number, body: string): FetchPort {
  return vi.fn(async () => new Response(body, { status }));
}

describe('requestJson', () => {
  it('posts JSON with the bearer header to the trimmed address', async () => {
    const fetch = vi.fn<FetchPort>(async () => new Response('{"ok":true}', { status: 200 }));
    const reply = await requestJson({
      vpsUrl: 'http://127.0.0.1:8787/',
      path: '/api/voices/preview',
      token: 'tok',
      body: { text: 'hi' },
      fallback: 'Preview failed',
      fetch,
    });
    expect(reply).toEqual({ ok: true });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/voices/preview');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    expect(init?.body).toBe('{"text":"hi"}');
  });

  it('sends no bearer header and no body for a tokenless GET', async () => {
    const fetch = vi.fn<FetchPort>(async () => new Response('{}', { status: 200 }));
    await requestJson({ vpsUrl: 'http://h', path: '/health', fallback: 'x', fetch });
    expect(fetch.mock.calls[0][1]).toMatchObject({ method: 'GET', headers: {}, body: undefined });
  });

  it.each([
    [503, '{"error":"ElevenLabs is not configured"}', 'ElevenLabs is not configured'],
    [500, 'not json', 'Failed (500)'],
    [400, '["array"]', 'Failed (400)'],
  ])('status %i with body %s rejects with its message', async (status, body, message) => {
    const call = requestJson({
      vpsUrl: 'http://h',
      path: '/p',
      body: {},
      fallback: (s) => `Failed (${s})`,
      fetch: replying(status, body),
    });
    await expect(call).rejects.toMatchObject({ name: 'BackendError', message, status });
  });

  it('turns a network failure into the fallback and passes an abort through', async () => {
    const down: FetchPort = async () => {
      throw new TypeError('Failed to fetch');
    };
    await expect(
      requestJson({ vpsUrl: 'http://h', path: '/p', fallback: 'Service unreachable', fetch: down }),
    ).rejects.toMatchObject({
      message: 'Service unreachable',
      status: 0,
    });
    const aborted: FetchPort = async () => {
      throw new DOMException('aborted', 'AbortError');
    };
    await expect(requestJson({ vpsUrl: 'http://h', path: '/p', fallback: 'x', fetch: aborted })).rejects.toMatchObject({
      name: 'AbortError',
    });
  });
});
