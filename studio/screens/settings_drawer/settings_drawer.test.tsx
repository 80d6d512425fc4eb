// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NO_PROVIDERS, type ProviderAvailability } from '../../core/backend/provider_availability';
import { DEFAULT_SETTINGS } from '../../core/settings/studio_settings';
import { SettingsDrawer, type SettingsDrawerProps } from './SettingsDrawer';

afterEach(cleanup);

function renderDrawer(values: Partial<SettingsDrawerProps> = {}) {
  const recorded = {
    onClose: vi.fn(),
    onSave: vi.fn(),
    fetch: vi.fn(
      async (url: string) =>
        new Response(
          url.endsWith('/api/session') ? '{"accessToken":"t","providers":{}}' : '{"ok":true,"connections":0}',
        ),
    ),
  };
  const props = {
    open: true,
    settings: { ...DEFAULT_SETTINGS, vpsUrl: 'http://127.0.0.1:8787//' },
    providers: { ...NO_PROVIDERS },
    ...recorded,
    ...values,
  };
  render(<SettingsDrawer {...props} />);
  return { ...props, ...recorded, fetch: (values.fetch ?? recorded.fetch) as ReturnType<typeof vi.fn> };
}

const chips = () =>
  [...document.querySelectorAll('.status-chip')].map((chip) => [
    chip.querySelector('span')?.textContent,
    chip.querySelector('strong')?.textContent,
  ]);

describe('status chips', () => {
  it.each<[string, Partial<ProviderAvailability>, string[]]>([
    ['nothing', {}, ['Preview', 'Preview', 'Preview', 'Preview']],
    ['fal', { fal: true }, ['Active', 'Preview', 'Preview', 'Active']],
    ['decart and gemini', { decart: true, gemini: true }, ['Active', 'Active', 'Preview', 'Preview']],
    ['openai and elevenlabs', { openai: true, elevenlabs: true }, ['Preview', 'Active', 'Active', 'Preview']],
    [
      'cartesia and unrelated flags',
      { cartesia: true, simli: true, personalive: true, seedVc: true },
      ['Preview', 'Preview', 'Active', 'Preview'],
    ],
  ])('with %s available', (_, flags, words) => {
    renderDrawer({ providers: { ...NO_PROVIDERS, ...flags } });
    expect(chips()).toEqual(
      ['Live Avatar', 'Translation', 'Voice Engine', 'Pro Video'].map((name, index) => [name, words[index]]),
    );
  });
});

describe('Check Service Connection', () => {
  const HEALTH = 'http://127.0.0.1:8787/health';
  const authorised = (token: string) => ({ method: 'GET', headers: { Authorization: `Bearer ${token}` } });
  // The studio's own session at the saved address: token "old", renewed to "new".
  const session = () => ({ token: vi.fn(async () => 'old'), renew: vi.fn(async () => 'new') });
  const counted = '{"ok":true,"service":"nuvora-server","rooms":0,"connections":1}';
  const uncounted = '{"ok":true,"service":"nuvora-server"}';

  it.each<[string, (url: string, init?: RequestInit) => Promise<Response>, string]>([
    ['a reply with the counts a token holder gets', async () => new Response(counted), 'Connected to Nuvo Cloud'],
    ['ok false', async () => new Response('{"ok":false}'), 'Unexpected response'],
    ['ok missing', async () => new Response('{"status":"fine"}'), 'Unexpected response'],
    ['ok as text', async () => new Response('{"ok":"true"}'), 'Unexpected response'],
    ['status 503', async () => new Response('{"ok":true}', { status: 503 }), 'Server unreachable'],
    ['a body that is not JSON', async () => new Response('<html>proxy</html>'), 'Server unreachable'],
    ['a network failure', async () => Promise.reject(new TypeError('Failed to fetch')), 'Server unreachable'],
    // Healthy but the token is not taken, before and after a renewal: "Connected" would be a lie.
    ['a reply without the counts', async () => new Response(uncounted), "The server refused the studio's access token"],
    ['status 401', async () => new Response('{}', { status: 401 }), "The server refused the studio's access token"],
    // The browser withholds a reply its Origin check refused; an opaque request still gets through.
    [
      'a reply withheld from the window while the server answers',
      async (_url, init) =>
        init?.mode === 'no-cors' ? new Response(null, { status: 200 }) : Promise.reject(new TypeError('CORS')),
      'The server does not accept requests from this window (Origin not allowed)',
    ],
  ])('%s shows "%s"', async (_, reply, text) => {
    const props = renderDrawer({ fetch: vi.fn(reply), session: session() });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    // The probed address follows the result.
    expect(screen.getByRole('status').textContent).toBe(`${text} · 127.0.0.1:8787`);
    expect(props.fetch).toHaveBeenCalledWith(HEALTH, authorised('old'));
  });

  it('renews a refused token once and then reports the server as usable', async () => {
    const fetch = vi.fn(
      async (_url: string, init?: RequestInit) =>
        new Response(
          JSON.stringify(init?.headers) === JSON.stringify({ Authorization: 'Bearer new' }) ? counted : uncounted,
        ),
    );
    const credentials = session();
    renderDrawer({ fetch, session: credentials });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    expect(screen.getByRole('status').textContent).toBe('Connected to Nuvo Cloud · 127.0.0.1:8787');
    expect(credentials.renew).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls.map(([, init]) => init)).toEqual([authorised('old'), authorised('new')]);
  });

  it("checks another typed address with a session of its own, not the studio's token", async () => {
    const fetch = vi.fn(
      async (url: string) =>
        new Response(url.endsWith('/api/session') ? '{"accessToken":"theirs","providers":{}}' : counted),
    );
    const credentials = session();
    renderDrawer({ fetch, session: credentials });
    fireEvent.change(screen.getByRole('textbox', { name: 'Service address' }), {
      target: { value: 'http://127.0.0.1:9999' },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    expect(screen.getByRole('status').textContent).toBe('Connected to Nuvo Cloud · 127.0.0.1:9999');
    expect(fetch).toHaveBeenCalledWith('http://127.0.0.1:9999/health', authorised('theirs'));
    expect(credentials.token).not.toHaveBeenCalled();
  });

  it('reads Checking… and is disabled until the reply, clearing the previous result', async () => {
    let answer: (response: Response) => void = () => {};
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(new Response('{"ok":false}'))
      .mockReturnValueOnce(new Promise<Response>((resolve) => (answer = resolve)));
    renderDrawer({ fetch, session: session() });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    expect(screen.getByRole('status').textContent).toBe('Unexpected response · 127.0.0.1:8787');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    const busy = screen.getByRole<HTMLButtonElement>('button', { name: 'Checking…' });
    expect(busy.disabled).toBe(true);
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => answer(new Response(counted)));
    expect(screen.getByRole('status').textContent).toBe('Connected to Nuvo Cloud · 127.0.0.1:8787');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Check Service Connection' }).disabled).toBe(false);
  });
});

describe('the service address', () => {
  const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Service address' });
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });

  it('probes and saves the address as edited', async () => {
    const props = renderDrawer();
    expect(field().value).toBe('http://127.0.0.1:8787//');
    type('  https://studio.example.com:9443/nuvora/ ');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Service Connection' })));
    expect(props.fetch).toHaveBeenCalledWith('https://studio.example.com:9443/nuvora/health', {
      method: 'GET',
      headers: { Authorization: 'Bearer t' },
    });
    expect(screen.getByRole('status').textContent).toBe('Connected to Nuvo Cloud · studio.example.com:9443');
    fireEvent.click(screen.getByRole('button', { name: 'Save Preferences' }));
    expect(props.onSave).toHaveBeenCalledWith({ ...props.settings, vpsUrl: 'https://studio.example.com:9443/nuvora/' });
  });

  it.each([
    ['', 'Enter the service address as an http:// or https:// URL'],
    ['127.0.0.1:8787', 'Enter the service address as an http:// or https:// URL'],
    ['ftp://files.example.com', 'Enter the service address as an http:// or https:// URL'],
    ['javascript:alert(1)', 'Enter the service address as an http:// or https:// URL'],
    ['http://', 'Enter the service address as an http:// or https:// URL'],
    ['https://me:secret@studio.example.com', 'Leave user name and password out of the service address'],
    ['https://studio.example.com/?room=1', 'The service address takes no query or fragment'],
    ['https://studio.example.com/#top', 'The service address takes no query or fragment'],
  ])('refuses %j: %s', (typed, error) => {
    const props = renderDrawer();
    type(typed);
    expect(screen.getByText(error)).toBeTruthy();
    expect(field().getAttribute('aria-invalid')).toBe('true');
    const save = screen.getByRole<HTMLButtonElement>('button', { name: 'Save Preferences' });
    const check = screen.getByRole<HTMLButtonElement>('button', { name: 'Check Service Connection' });
    expect([save.disabled, check.disabled]).toEqual([true, true]);
    fireEvent.click(save);
    expect(props.onSave).not.toHaveBeenCalled();
    type('http://127.0.0.1:9000');
    expect(screen.queryByText(error)).toBeNull();
    expect(save.disabled).toBe(false);
  });
});

describe('closing and saving', () => {
  it('saves the settings it was opened with, then closes', () => {
    const props = renderDrawer();
    const dialog = screen.getByRole('dialog', { name: 'Studio preferences' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Preferences' }));
    expect(props.onSave).toHaveBeenCalledWith(props.settings);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onSave.mock.invocationCallOrder[0]).toBeLessThan(props.onClose.mock.invocationCallOrder[0]);
  });

  it.each([
    ['Cancel', () => screen.getByRole('button', { name: 'Cancel' })],
    ['the cross', () => screen.getByRole('button', { name: 'Close preferences' })],
    ['the scrim', () => document.querySelector('.drawer-scrim') as HTMLElement],
  ])('%s closes without saving', (_, target) => {
    const props = renderDrawer();
    fireEvent.click(target());
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onSave).not.toHaveBeenCalled();
  });

  it('is hidden from assistive technology and ignores the scrim while closed', () => {
    const props = renderDrawer({ open: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    const scrim = document.querySelector('.drawer-scrim') as HTMLElement;
    expect(scrim.getAttribute('aria-hidden')).toBe('true');
    fireEvent.click(scrim);
    expect(props.onClose).not.toHaveBeenCalled();
  });
});

describe('what the drawer says the studio runs on', () => {
  it('names the user’s own server and keys, where they go, and what works without them', () => {
    renderDrawer();
    const setup = screen.getByRole('region', { name: 'Your studio server and keys' });
    const text = setup.textContent ?? '';
    expect(text).toContain('your own studio server');
    expect(text).toContain('~/.config/nuvora/server.conf');
    expect(text).toContain('nuvora-server --check-config');
    expect([...setup.querySelectorAll('dt')].map((term) => term.textContent)).toEqual([
      'Cloud HD Live',
      'Avatar Voice in the desktop window',
      'Translation',
      'Cloud voices and voice cloning',
    ]);
    expect(document.body.textContent).not.toMatch(/Managed Nuvo Cloud|no manual setup/);
  });
});
