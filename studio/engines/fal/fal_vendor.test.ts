// fal's own realtime client (the real @fal-ai/client) over a fake socket: every close reaches the
// Flux handler, the normal ones the client itself keeps quiet. Node loads the client's CommonJS
// with its own require, past the build's transform, so here the seamed construction is stood in
// for by the global the client falls back to; the transform itself is checked on the client's
// real source.
import { decode } from '@msgpack/msgpack';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FluxConnectHandler, FluxRequest } from './fal_ports';
import { FAL_SOCKET_SLOT, installFalSocket } from './fal_socket';
import { seamFalRealtime } from './fal_socket_seam';
import { falVendor } from './fal_vendor';

class FakeSocket extends EventTarget {
  static opened: FakeSocket[] = [];
  readyState = 0;
  sent: unknown[] = [];
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  constructor(readonly url: string) {
    super();
    FakeSocket.opened.push(this);
  }
  send(data: Uint8Array): void {
    this.sent.push(decode(data));
  }
  close(): void {
    this.closeWith(1000);
  }
  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  closeWith(code: number): void {
    this.readyState = 3;
    const event = Object.assign(new Event('close'), { code, reason: '' }) as CloseEvent;
    this.onclose?.(event);
    this.dispatchEvent(event);
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const frame = (n: number): FluxRequest => ({
  prompt: `frame ${n}`,
  image_url: 'data:image/jpeg;base64,AA==',
  num_inference_steps: 2,
  image_size: 'square',
  seed: 7,
});

beforeAll(() => {
  installFalSocket(FakeSocket as unknown as typeof WebSocket);
  const observed = (globalThis as Record<symbol, unknown>)[FAL_SOCKET_SLOT] as { OPEN?: number };
  observed.OPEN = 1;
  (globalThis as { WebSocket?: unknown }).WebSocket = observed;
});

describe('the socket seam', () => {
  it("seams the one socket construction of the shipped client's realtime module", () => {
    const entry = createRequire(import.meta.url).resolve('@fal-ai/client');
    const path = join(dirname(entry), 'realtime.js');
    const seamed = seamFalRealtime(readFileSync(path, 'utf8'));
    expect(seamed).toContain("new (globalThis[Symbol.for('nuvora.falRealtimeSocket')] || WebSocket)(");
    expect(seamed).not.toContain('new WebSocket(');
    expect(Symbol.for('nuvora.falRealtimeSocket')).toBe(FAL_SOCKET_SLOT);
    expect(() => seamFalRealtime('const ws = new EventSource(url);')).toThrow('no longer opens one socket');
  });
});
afterEach(() => (FakeSocket.opened = []));

describe("fal's realtime client through the socket seam", () => {
  it.each([
    ['a normal close', 1000, 0],
    ['an abnormal close', 1006, 1],
  ])('hears %s with a frame in flight', async (_name, code, errors) => {
    const seen: string[] = [];
    let n = 0;
    const handler: FluxConnectHandler = {
      connectionKey: `flux-close-test-${code}`,
      throttleInterval: 0,
      tokenProvider: () => Promise.resolve('jwt-test'),
      onResult: () => seen.push('result'),
      onError: () => seen.push('error'),
      onClose: (closed) => seen.push(`close ${closed}`),
    };
    const connection = falVendor.connectRealtime('fal-ai/flux-2/klein/realtime', handler);
    connection.send(frame(++n));
    await settle();
    const [socket] = FakeSocket.opened;
    expect(socket.url).toContain('fal-ai/flux-2/klein/realtime');
    socket.open();
    expect(socket.sent).toEqual([expect.objectContaining({ prompt: 'frame 1' })]);

    socket.closeWith(code);
    expect(seen).toEqual([...Array<string>(errors).fill('error'), `close ${code}`]);
    // Once heard, the next frame reopens the connection and goes out on the new socket.
    connection.send(frame(++n));
    await settle();
    await settle();
    expect(FakeSocket.opened).toHaveLength(2);
    FakeSocket.opened[1].open();
    expect(FakeSocket.opened[1].sent).toEqual([expect.objectContaining({ prompt: 'frame 2' })]);
    connection.close();
    FakeSocket.opened[1].closeWith(1000);
    expect(seen.filter((entry) => entry.startsWith('close'))).toHaveLength(1);
  });
});
