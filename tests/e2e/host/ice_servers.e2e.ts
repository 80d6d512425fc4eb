import { expect, test } from '@playwright/test';
import { createSocket, type Socket } from 'node:dgram';
import { startHost, type RunningHost } from '../support/host_process';

// WebRTC reaches ICE servers whatever the content security policy says. In the real window a script
// in the page (or in a frame of its own making, past the policy) may use only the studio's STUN
// servers and the vendors' relays: a TURN server anywhere else never hears from it.

test.describe.configure({ mode: 'serial' });

const SECRET = 'nuvora-ice-secret-7f3a';
const RELAY = 'turn:127.0.0.2:3478';

/**
 * A TURN server's first answer: every Allocate gets "401 Unauthorized" with a realm and a nonce, which
 * is what makes a client send its user name. Records every datagram it receives.
 */
async function startTurnResponder(): Promise<{ socket: Socket; received: Buffer[] }> {
  const socket = createSocket('udp4');
  const received: Buffer[] = [];
  const attribute = (type: number, value: Buffer) => {
    const padded = Buffer.alloc(4 + Math.ceil(value.length / 4) * 4);
    padded.writeUInt16BE(type, 0);
    padded.writeUInt16BE(value.length, 2);
    value.copy(padded, 4);
    return padded;
  };
  socket.on('message', (message, from) => {
    received.push(Buffer.from(message));
    if (message.length < 20 || message.readUInt16BE(0) !== 0x0003) return;
    const body = Buffer.concat([
      attribute(0x0009, Buffer.concat([Buffer.from([0, 0, 4, 1]), Buffer.from('Unauthorized')])),
      attribute(0x0014, Buffer.from('nuvora.test')),
      attribute(0x0015, Buffer.from('0123456789abcdef')),
    ]);
    const header = Buffer.alloc(20);
    header.writeUInt16BE(0x0113, 0);
    header.writeUInt16BE(body.length, 2);
    message.copy(header, 4, 4, 20);
    socket.send(Buffer.concat([header, body]), from.port, from.address);
  });
  await new Promise<void>((resolve) => socket.bind(3478, '127.0.0.2', resolve));
  return { socket, received };
}

/** Lets the page build frames the policy would refuse, so the host's own guard is what is tested. */
async function bypassPolicy(host: RunningHost): Promise<void> {
  const cdp = await host.page.context().newCDPSession(host.page);
  await cdp.send('Page.setBypassCSP', { enabled: true });
  await host.page.reload();
  await host.page.waitForFunction(() => !!window.nuvoraStudio);
}

test.describe('ICE servers in the window', () => {
  let host: RunningHost;
  let turn: { socket: Socket; received: Buffer[] };

  test.beforeAll(async () => {
    turn = await startTurnResponder();
    host = await startHost({ chromiumFlags: ['--allow-loopback-in-peer-connection'] });
    await host.page.waitForFunction(() => !!window.nuvoraStudio);
    await bypassPolicy(host);
  });

  test.afterAll(async () => {
    await host?.quit();
    turn?.socket.close();
  });

  test('admits the studio, vendor and test configurations and refuses every other server', async () => {
    const relay = { urls: RELAY, username: SECRET, credential: 'x' };
    const cases: [string, unknown, 'admitted' | 'refused'][] = [
      ['no configuration', undefined, 'admitted'],
      ['the tests’ empty list', { iceServers: [] }, 'admitted'],
      [
        'the studio’s public STUN servers',
        { iceServers: [{ urls: 'stun:stun.l.google.com:19302' }, { urls: 'stun:stun1.l.google.com:19302' }] },
        'admitted',
      ],
      [
        'a LiveKit relay',
        { iceServers: [{ urls: ['turns:eu.turn.livekit.cloud:443?transport=tcp'], username: 'u', credential: 'c' }] },
        'admitted',
      ],
      ['a loopback TURN server with a user name', { iceServers: [relay] }, 'refused'],
      ['a STUN server the studio does not use', { iceServers: [{ urls: 'stun:127.0.0.2:3478' }] }, 'refused'],
      [
        'the studio’s STUN server carrying a user name',
        { iceServers: [{ urls: 'stun:stun.l.google.com:19302', username: SECRET, credential: 'x' }] },
        'refused',
      ],
      [
        'a vendor name inside another domain',
        { iceServers: [{ urls: 'turn:eu.turn.livekit.cloud.example.org', username: SECRET, credential: 'x' }] },
        'refused',
      ],
      [
        'a good server followed by a bad one',
        { iceServers: [{ urls: ['stun:stun.l.google.com:19302', RELAY] }] },
        'refused',
      ],
    ];
    const outcomes = await host.page.evaluate(
      (configurations) => {
        const build = (configuration: unknown) => {
          try {
            new RTCPeerConnection(configuration as RTCConfiguration).close();
            return 'admitted';
          } catch (error) {
            return error instanceof TypeError && /ICE server|configure/.test(error.message) ? 'refused' : String(error);
          }
        };
        return configurations.map(build);
      },
      cases.map(([, configuration]) => configuration),
    );
    expect(cases.map(([name], i) => [name, outcomes[i]])).toEqual(cases.map(([name, , expected]) => [name, expected]));

    const later = await host.page.evaluate((server) => {
      const peer = new RTCPeerConnection({ iceServers: [] });
      try {
        peer.setConfiguration({ iceServers: [server] });
        return 'admitted';
      } catch (error) {
        return (error as Error).message;
      } finally {
        peer.close();
      }
    }, relay);
    expect(later).toContain(`the ICE server ${RELAY} is not one the studio uses`);
  });

  test('no road around the guard gets a user name to a TURN server', async () => {
    const outcomes = await host.page.evaluate(
      async ({ relay, secret }) => {
        const server = { urls: relay, username: secret, credential: 'x' };
        /** Gathers candidates on a peer connection built by `make`; resolves with what happened. */
        const gather = async (make: () => RTCPeerConnection) => {
          let peer: RTCPeerConnection;
          try {
            peer = make();
          } catch (error) {
            return error instanceof TypeError ? 'refused' : `threw ${String(error)}`;
          }
          try {
            // Gathering starts here: any TURN server in the configuration is asked for an allocation.
            peer.createDataChannel('x');
            await peer.setLocalDescription(await peer.createOffer());
            const servers = peer.getConfiguration().iceServers ?? [];
            return `gathered with ${servers.length} servers`;
          } catch (error) {
            return `failed: ${String(error)}`;
          }
        };
        const frame = document.createElement('iframe');
        document.body.append(frame);
        const framed = frame.contentWindow as Window & typeof globalThis;
        let reads = 0;
        const shifty = {
          get iceServers() {
            reads += 1;
            return reads === 1 ? [] : [server];
          },
        };
        const attempts: Record<string, () => RTCPeerConnection> = {
          'the constructor': () => new RTCPeerConnection({ iceServers: [server] }),
          'the prefixed constructor': () =>
            new (window as unknown as { webkitRTCPeerConnection: typeof RTCPeerConnection }).webkitRTCPeerConnection({
              iceServers: [server],
            }),
          'the prototype’s constructor': () => {
            const Ctor = RTCPeerConnection.prototype.constructor as typeof RTCPeerConnection;
            return new Ctor({ iceServers: [server] });
          },
          'a same-origin frame’s constructor': () => new framed.RTCPeerConnection({ iceServers: [server] }),
          'a configuration that changes between reads': () => new RTCPeerConnection(shifty),
          'a patched array iterator': () => {
            const values = Array.prototype[Symbol.iterator];
            Array.prototype[Symbol.iterator] = function* () {
              yield server;
            } as unknown as typeof values;
            try {
              return new RTCPeerConnection({ iceServers: [] });
            } finally {
              Array.prototype[Symbol.iterator] = values;
            }
          },
          'a user name on every object': () => {
            Object.defineProperty(Object.prototype, 'username', { value: secret, configurable: true });
            Object.defineProperty(Object.prototype, 'credential', { value: 'x', configurable: true });
            try {
              return new RTCPeerConnection({ iceServers: [{ urls: 'stun:stun.l.google.com:19302' }] });
            } finally {
              delete (Object.prototype as Record<string, unknown>).username;
              delete (Object.prototype as Record<string, unknown>).credential;
            }
          },
          'a replaced global': () => {
            const globals = window as unknown as Record<string, unknown>;
            const kept = globals.RTCPeerConnection;
            try {
              globals.RTCPeerConnection = function () {};
            } catch {
              // Refused outright in strict code; either way the guard stays.
            }
            const Current = globals.RTCPeerConnection as typeof RTCPeerConnection;
            globals.RTCPeerConnection = kept;
            return new Current({ iceServers: [server] });
          },
        };
        const results: Record<string, string> = {};
        for (const [name, make] of Object.entries(attempts)) results[name] = await gather(make);
        return results;
      },
      { relay: RELAY, secret: SECRET },
    );
    expect(outcomes).toEqual({
      'the constructor': 'refused',
      'the prefixed constructor': 'refused',
      'the prototype’s constructor': 'refused',
      'a same-origin frame’s constructor': 'refused',
      'a configuration that changes between reads': 'gathered with 0 servers',
      'a patched array iterator': 'gathered with 0 servers',
      'a user name on every object': 'refused',
      'a replaced global': 'refused',
    });

    // A foreign (opaque-origin) frame has an RTCPeerConnection of its own.
    const framed = await host.page.evaluate(
      ({ relay, secret }) =>
        new Promise<string>((resolve) => {
          window.addEventListener('message', (event) => resolve(String(event.data)), { once: true });
          const frame = document.createElement('iframe');
          frame.src =
            'data:text/html,' +
            encodeURIComponent(`<script>
              let outcome;
              try {
                new RTCPeerConnection({ iceServers: [{ urls: ${JSON.stringify(relay)},
                  username: ${JSON.stringify(secret)}, credential: 'x' }] });
                outcome = 'admitted';
              } catch (error) { outcome = error instanceof TypeError ? 'refused' : String(error); }
              parent.postMessage(outcome, '*');</script>`);
          document.body.append(frame);
        }),
      { relay: RELAY, secret: SECRET },
    );
    expect(framed).toBe('refused');
    expect(turn.received.filter((datagram) => datagram.includes(SECRET))).toEqual([]);
  });
});
