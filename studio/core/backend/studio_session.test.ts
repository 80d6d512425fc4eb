import { describe, expect, it, vi } from 'vitest';
import type { FetchPort } from './backend_access';
import { NO_PROVIDERS, hasCloudLiveEngine, parseAvailability } from './provider_availability';
import { fetchStudioSession } from './studio_session';

const replying =
  (status: number, body: string): FetchPort =>
  async () =>
    new Response(body, { status, headers: { 'Content-Type': 'application/json' } });

describe('session bootstrap', () => {
  it('asks the trimmed base for the session with no credentials and reads token and flags', async () => {
    const fetch = vi.fn<FetchPort>(replying(200, '{"accessToken":"tok","providers":{"fal":true,"simli":"yes"}}'));
    const session = await fetchStudioSession('http://127.0.0.1:8787//', fetch);
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/session');
    expect(init?.method).toBe('GET');
    expect(init?.headers).toEqual({});
    expect(init?.body).toBeUndefined();
    expect(session).toEqual({ accessToken: 'tok', providers: { ...NO_PROVIDERS, fal: true } });
  });

  it.each([
    ['an unreachable server', async () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a failure status', replying(503, '{"accessToken":"tok","providers":{"fal":true}}')],
    ['a body that is not JSON', replying(200, '<html>')],
    ['a reply without a token', replying(200, '{"providers":{"fal":true}}')],
    ['a numeric token', replying(200, '{"accessToken":7,"providers":{"fal":true}}')],
  ] as [string, FetchPort][])(
    'falls back to demo mode on %s, saying the server gave no session',
    async (_case, fetch) => {
      await expect(fetchStudioSession('http://127.0.0.1:8787', fetch)).resolves.toEqual({
        accessToken: '',
        providers: NO_PROVIDERS,
        unreachable: true,
      });
    },
  );
});

describe('availability record', () => {
  it.each([
    ['nothing', undefined, NO_PROVIDERS],
    ['a list', [true], NO_PROVIDERS],
    ['unknown and non-boolean flags', { voxels: true, decart: 1, cartesia: 'true' }, NO_PROVIDERS],
    [
      'set flags and a model',
      { elevenlabs: true, seedVc: true, falLiveModel: ' vast/x ' },
      {
        ...NO_PROVIDERS,
        elevenlabs: true,
        seedVc: true,
        falLiveModel: 'vast/x',
      },
    ],
    ['a blank model', { falLiveModel: '  ' }, NO_PROVIDERS],
  ])('%s', (_case, value, expected) => {
    expect(parseAvailability(value)).toEqual(expected);
  });

  it.each([
    ['personalive', true],
    ['simli', true],
    ['fal', true],
    ['decart', true],
    ['elevenlabs', false],
    ['cartesia', false],
    ['openai', false],
  ])('flag %s selects a cloud live engine: %s', (flag, cloud) => {
    expect(hasCloudLiveEngine({ ...NO_PROVIDERS, [flag]: true })).toBe(cloud);
  });
});
