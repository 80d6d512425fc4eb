import { expect, test } from '@playwright/test';
import { rolldown } from 'rolldown';
import { startConfiguredServer, startVendorStandIn } from '../support/vendor_stand_in';

// fal's own browser client through the studio server's fal proxy, as the studio uses it: the
// request id fal names in its reply header reaches the client, across the page's origin.

const FAL_KEY = 'fal-stand-in-key-e2e-req-77';

/** The real @fal-ai/client, bundled for a page as `window.falClient`. */
async function falClientScript(): Promise<string> {
  const bundle = await rolldown({
    input: 'virtual-entry',
    plugins: [
      {
        name: 'entry',
        resolveId: (id) => (id === 'virtual-entry' ? id : null),
        load: (id) => (id === 'virtual-entry' ? "export { createFalClient } from '@fal-ai/client';" : null),
      },
    ],
    platform: 'browser',
  });
  const { output } = await bundle.generate({ format: 'iife', name: 'falClient' });
  await bundle.close();
  return output[0].code;
}

test("the fal client's requestId comes back through the studio server's proxy", async ({ page }) => {
  const fal = await startVendorStandIn((request) =>
    request.method === 'POST' && request.path === '/fal-ai/any-llm'
      ? {
          type: 'application/json',
          body: JSON.stringify({ output: 'ok' }),
          headers: { 'x-fal-request-id': 'req-e2e-5c1' },
        }
      : { status: 404, type: 'application/json', body: '{}' },
  );
  // The page comes from a loopback server of its own (a page answered inside the browser counts as
  // public, and Chromium keeps public pages off loopback); the studio server admits its origin.
  const script = await falClientScript();
  const host = await startVendorStandIn(() => ({
    type: 'text/html',
    body: `<!doctype html><script>${script}</script>`,
  }));
  const server = await startConfiguredServer(
    ['[fal]', `key = ${FAL_KEY}`, `run_url = ${fal.url}`, `queue_url = ${fal.url}`, `rest_url = ${fal.url}`, ''].join(
      '\n',
    ),
    host.url,
  );
  try {
    await page.goto(`${host.url}/`);
    const token = (await (await fetch(`${server.url}/api/session`)).json()) as { accessToken: string };
    const result = await page.evaluate(
      async ({ proxy, vendor, bearer }) => {
        const { createFalClient } = (window as unknown as { falClient: typeof import('@fal-ai/client') }).falClient;
        const client = createFalClient({
          proxyUrl: { url: proxy, when: 'always' },
          // fal's address is the stand-in's; the proxy's allowlist admits the configured fal hosts.
          requestMiddleware: (request) =>
            Promise.resolve({
              ...request,
              url: request.url.replace('https://fal.run', vendor),
              headers: { ...request.headers, Authorization: `Bearer ${bearer}` },
            }),
        });
        const reply = await client.run('fal-ai/any-llm', { input: { prompt: 'hi' } });
        return { requestId: reply.requestId, data: reply.data };
      },
      { proxy: `${server.url}/api/fal/proxy`, vendor: fal.url, bearer: token.accessToken },
    );
    expect(result).toEqual({ requestId: 'req-e2e-5c1', data: { output: 'ok' } });
    const seen = fal.requests.find((request) => request.path === '/fal-ai/any-llm');
    expect(seen?.headers.authorization).toBe(`Key ${FAL_KEY}`);
  } finally {
    await server.stop();
    await fal.close();
    await host.close();
  }
  expect(server.output()).not.toContain(FAL_KEY);
});
