import { describe, expect, it, vi } from 'vitest';
import { healingFetch, isUnderBase } from './session_healing';

const BASE = 'http://127.0.0.1:8787';

/** A studio server whose current token is `valid`: 401 for any other bearer. */
function server(valid: { token: string }) {
  return vi.fn(async (_input: RequestInfo | URL, init?: RequestInit) => {
    const auth = new Headers(init?.headers).get('Authorization');
    return auth === `Bearer ${valid.token}` ? new Response('{"ok":true}') : new Response('{}', { status: 401 });
  });
}

describe('session healing', () => {
  it('renews once for calls refused together and sends each again with the new token', async () => {
    const valid = { token: 'new' };
    const inner = server(valid);
    const renew = vi.fn(async () => 'new');
    const fetch = healingFetch(inner, { baseUrl: () => `${BASE}/`, renew });
    const call = () =>
      fetch(`${BASE}/api/voices/preview`, {
        method: 'POST',
        headers: { Authorization: 'Bearer old', 'Content-Type': 'application/json' },
        body: '{"text":"hi"}',
      });
    const [a, b] = await Promise.all([call(), call()]);
    expect([a.status, b.status]).toEqual([200, 200]);
    expect(renew).toHaveBeenCalledTimes(1);
    const retried = inner.mock.calls.slice(2);
    expect(retried.map(([, init]) => new Headers(init?.headers).get('Authorization'))).toEqual([
      'Bearer new',
      'Bearer new',
    ]);
    // The body and the other headers go again as they were.
    expect(retried[0][1]?.body).toBe('{"text":"hi"}');
    expect(new Headers(retried[0][1]?.headers).get('Content-Type')).toBe('application/json');
  });

  it('retries only once: a renewed token that is refused too ends in the 401', async () => {
    const inner = server({ token: 'never' });
    const renew = vi.fn(async () => 'new');
    const fetch = healingFetch(inner, { baseUrl: () => BASE, renew });
    const reply = await fetch(`${BASE}/api/x`, { headers: { Authorization: 'Bearer old' } });
    expect(reply.status).toBe(401);
    expect(inner).toHaveBeenCalledTimes(2);
  });

  it.each<[string, string, RequestInit, string]>([
    ['another server', 'https://api.vendor.example/v1', { headers: { Authorization: 'Bearer old' } }, 'new'],
    ['a longer port that merely starts alike', `${BASE}0/api/x`, { headers: { Authorization: 'Bearer old' } }, 'new'],
    ['a call without a token', `${BASE}/api/x`, {}, 'new'],
    ['a renewal that finds no session', `${BASE}/api/x`, { headers: { Authorization: 'Bearer old' } }, ''],
    ['a renewal that gives the same token', `${BASE}/api/x`, { headers: { Authorization: 'Bearer old' } }, 'old'],
    [
      'a body that cannot be sent twice',
      `${BASE}/api/x`,
      { method: 'POST', headers: { Authorization: 'Bearer old' }, body: new ReadableStream() },
      'new',
    ],
  ])('leaves the 401 of %s as it is', async (_, url, init, renewed) => {
    const inner = server({ token: 'new' });
    const fetch = healingFetch(inner, { baseUrl: () => BASE, renew: async () => renewed });
    expect((await fetch(url, init)).status).toBe(401);
    expect(inner).toHaveBeenCalledTimes(1);
  });

  it('passes every other reply through without asking for a session', async () => {
    const renew = vi.fn(async () => 'new');
    const fetch = healingFetch(async () => new Response('no', { status: 403 }), { baseUrl: () => BASE, renew });
    expect((await fetch(`${BASE}/api/x`, { headers: { Authorization: 'Bearer old' } })).status).toBe(403);
    expect(renew).not.toHaveBeenCalled();
  });

  it.each([
    [`${BASE}/api/x`, `${BASE}/`, true],
    [`${BASE}`, BASE, true],
    [`${BASE}?x=1`, BASE, true],
    [`${BASE}/base/api`, `${BASE}/base`, true],
    [`${BASE}/basement`, `${BASE}/base`, false],
    [`${BASE}1/api`, BASE, false],
    [`${BASE}/api`, '', false],
  ])('%s lies under %s: %s', (url, base, under) => {
    expect(isUnderBase(url, base)).toBe(under);
  });
});
