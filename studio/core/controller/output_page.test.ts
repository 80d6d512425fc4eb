// The output page through the controller with a fake server and feed: the address it shows comes
// from the watch key (never the session token), the feed follows the live output, and Revoke cuts
// the viewers off and clears the address; a server that cannot be reached is said so.

import { describe, expect, it } from 'vitest';
import { fakeStream, fakeTrack } from './live.fakes';
import type { OpenOutputFeed } from './output_page';
import { studioForTest } from './studio.fakes';

const KEY = 'ab'.repeat(32);

function setup(reachable = true) {
  const calls: { url: string; authorization: string | undefined }[] = [];
  const feeds: { socketUrl: string; token: string; streams: (MediaStream | null)[]; stopped: boolean }[] = [];
  const openOutputFeed: OpenOutputFeed = (socketUrl, token) => {
    const feed = { socketUrl: socketUrl(), token: token(), streams: [] as (MediaStream | null)[], stopped: false };
    feeds.push(feed);
    return { setStream: (stream) => void feed.streams.push(stream), stop: () => void (feed.stopped = true) };
  };
  const { controller } = studioForTest({
    openOutputFeed,
    fetch: async (url, init) => {
      calls.push({ url, authorization: (init?.headers as Record<string, string>).Authorization });
      if (!reachable) throw new TypeError('Failed to fetch');
      const body = url.endsWith('/key') ? { key: KEY, path: `/output#key=${KEY}` } : { revoked: true };
      return new Response(JSON.stringify(body), { status: 200 });
    },
  });
  controller.store.update({ accessToken: 'token-123' });
  return { controller, calls, feeds, page: () => controller.state.outputPage };
}

describe('Output page', () => {
  it('shows the watch key address, feeds the live output and revokes', async () => {
    const { controller, calls, feeds, page } = setup();
    await controller.outputPage.show();
    expect(page()).toEqual({ status: 'on', address: `http://127.0.0.1:8787/output#key=${KEY}`, problem: '' });
    expect(page().address).not.toContain('token-123');
    expect(calls).toEqual([{ url: 'http://127.0.0.1:8787/api/output/key', authorization: 'Bearer token-123' }]);
    expect(feeds).toHaveLength(1);
    expect(feeds[0]).toMatchObject({ socketUrl: 'ws://127.0.0.1:8787/ws', token: 'token-123' });

    const output = fakeStream([fakeTrack('video', 'output-video')], 'output');
    controller.store.update({ aiStream: output });
    controller.store.update({ aiStream: null });
    expect(feeds[0].streams).toEqual([null, output, null]);

    await controller.outputPage.revoke();
    expect(calls.at(-1)!.url).toBe('http://127.0.0.1:8787/api/output/revoke');
    expect(feeds[0].stopped).toBe(true);
    expect(page()).toEqual({ status: 'off', address: '', problem: '' });
    controller.store.update({ aiStream: output });
    expect(feeds[0].streams).toHaveLength(3);
  });

  it('says when the studio server cannot be reached', async () => {
    const { controller, feeds, page } = setup(false);
    await controller.outputPage.show();
    expect(page().status).toBe('unavailable');
    expect(page().problem).toContain('needs the studio server');
    expect(feeds).toHaveLength(0);
  });
});
