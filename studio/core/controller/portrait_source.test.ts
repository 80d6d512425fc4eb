import { describe, expect, it } from 'vitest';
import type { FetchPort } from '../backend/backend_access';
import { portraitToDataUrlWith } from './portrait_source';

const read = async (file: Blob) => `data:${file.type};base64,${btoa(await file.text())}`;

describe('portrait to data URL', () => {
  const fetches: string[] = [];
  const fetch: FetchPort = async (url) => {
    fetches.push(url);
    if (url.endsWith('/missing.jpg')) return new Response('', { status: 404 });
    if (url.endsWith('/offline.jpg')) throw new TypeError('Failed to fetch');
    return new Response(new Blob(['jpg'], { type: 'image/jpeg' }));
  };
  const convert = portraitToDataUrlWith(fetch, read);

  it.each([
    ['none', null, null],
    ['a data URL as it is', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['a fetched portrait', 'http://127.0.0.1:4173/personas/marcus.jpg', `data:image/jpeg;base64,${btoa('jpg')}`],
    ['a missing portrait', 'http://127.0.0.1:4173/missing.jpg', null],
    ['an unreachable portrait', 'http://127.0.0.1:4173/offline.jpg', null],
    ['a picked file', new Blob(['png'], { type: 'image/png' }), `data:image/png;base64,${btoa('png')}`],
  ])('gives %s', async (_case, source, expected) => {
    await expect(convert(source)).resolves.toBe(expected);
  });

  it('fetches only addresses and fails on a file it cannot read', async () => {
    fetches.length = 0;
    await convert('data:image/png;base64,AA');
    expect(fetches).toEqual([]);
    const broken = portraitToDataUrlWith(fetch, () => Promise.reject(new Error('NotReadableError')));
    await expect(broken(new Blob(['x']))).rejects.toThrow('Failed to encode portrait image');
  });
});
