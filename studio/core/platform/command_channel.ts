// The host's command channel: one QWebChannel object ("host") whose `invoke` slot answers
// `{ ok: true, value }` or `{ ok: false, error }` as JSON text. Outside the desktop host (a plain
// browser, the dev server, browser tests) there is no channel and every call rejects plainly.

interface HostObject {
  invoke(command: string, argsJson: string, done: (replyJson: string) => void): void;
}

interface QtTransportWindow {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

export const NO_HOST_MESSAGE = 'The desktop host is not available: commands run only inside the Nuvora app.';

let hostObject: Promise<HostObject> | null = null;

function connectHost(win: QtTransportWindow): Promise<HostObject> {
  const transport = win.qt?.webChannelTransport;
  const Channel = win.QWebChannel;
  if (!transport || !Channel) return Promise.reject(new Error(NO_HOST_MESSAGE));
  return new Promise((resolve, reject) => {
    new Channel(transport, (channel) => {
      const host = channel.objects.host as HostObject | undefined;
      if (host && typeof host.invoke === 'function') resolve(host);
      else reject(new Error(NO_HOST_MESSAGE));
    });
  });
}

/** Parses the host's reply text; a malformed reply is an error, never a value. */
export function parseHostReply(replyJson: string): unknown {
  let reply: unknown;
  try {
    reply = JSON.parse(replyJson);
  } catch {
    throw new Error('The desktop host sent an unreadable reply.');
  }
  if (typeof reply === 'object' && reply !== null && (reply as { ok?: unknown }).ok === true) {
    return (reply as { value?: unknown }).value;
  }
  const error = typeof reply === 'object' && reply !== null ? (reply as { error?: unknown }).error : undefined;
  throw new Error(typeof error === 'string' && error ? error : 'The desktop host declined the command.');
}

/** Sends one command to the desktop host and resolves with its result. */
export async function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  win: QtTransportWindow = window as unknown as QtTransportWindow,
): Promise<T> {
  hostObject ??= connectHost(win);
  let host: HostObject;
  try {
    host = await hostObject;
  } catch (error) {
    hostObject = null;
    throw error;
  }
  const replyJson = await new Promise<string>((resolve) => host.invoke(command, JSON.stringify(args), resolve));
  return parseHostReply(replyJson) as T;
}

export interface PlatformInfo {
  arch: string;
  native: boolean;
  os: string;
}

export function getPlatformInfo(): Promise<PlatformInfo> {
  return invoke<PlatformInfo>('get_platform_info');
}

/** What the host answers about a studio server address. */
interface StudioAddressReply {
  admitted?: unknown;
  reload?: unknown;
  pending?: unknown;
  origin?: unknown;
}

/** The host's later word on a question it put to the user: a no, or a failure to keep a yes. */
function hostDecision(origin: unknown, events: EventTarget): Promise<{ admitted: boolean; reload: boolean }> {
  return new Promise((resolve, reject) => {
    const heard = (event: Event) => {
      const detail = (event as CustomEvent<{ origin?: unknown; error?: unknown }>).detail;
      if (detail?.origin !== origin) return;
      events.removeEventListener('nuvora-studio-address', heard);
      if (typeof detail.error === 'string' && detail.error) reject(new Error(detail.error));
      else resolve({ admitted: false, reload: false });
    };
    events.addEventListener('nuvora-studio-address', heard);
  });
}

/**
 * Asks the host whether the window may connect to a studio server address; for one that is not on
 * this computer the host asks the user in its own dialog (after a yes it loads the studio again
 * with the wider policy). Null outside the host, where nothing needs allowing.
 */
export async function confirmStudioAddress(
  url: string,
  win?: QtTransportWindow,
  events: EventTarget = window,
): Promise<{ admitted: boolean; reload: boolean } | null> {
  let answer: StudioAddressReply | null;
  try {
    answer = await invoke<StudioAddressReply | null>('confirm_studio_address', { url }, win);
  } catch (error) {
    if (error instanceof Error && error.message === NO_HOST_MESSAGE) return null;
    throw error;
  }
  if (answer?.pending === true) return hostDecision(answer.origin, events);
  return { admitted: answer?.admitted === true, reload: answer?.reload === true };
}
