import { describe, expect, it, vi } from 'vitest';
import type { ServerPhase } from '../backend/server_status';
import type { PeerRoomLinkSlot } from './engine_slots';
import { SERVER_POLL_MS } from './server_link';
import { studioForTest } from './studio.fakes';

type JoinOptions = Parameters<PeerRoomLinkSlot['join']>[0];

/** A desktop host watching 127.0.0.1:8787, and a server there whose token changes at each start. */
function setup() {
  const host = { phase: 'checking' as ServerPhase, generation: 0, message: '', logTail: [] as string[] };
  const server = { token: '', sessions: 0 };
  const commands: string[] = [];
  const hostCommand = vi.fn(async (name: string) => {
    commands.push(name);
    return { ...host, address: '127.0.0.1:8787', logFile: '/state/nuvora/server.log' };
  });
  const fetch = vi.fn(async (url: string) => {
    if (!url.endsWith('/api/session') || !server.token) return Promise.reject(new TypeError('Failed to fetch'));
    server.sessions += 1;
    return new Response(JSON.stringify({ accessToken: server.token, providers: {} }));
  });
  const joins: JoinOptions[] = [];
  const peerRoom = { join: vi.fn((o: JoinOptions) => void joins.push(o)), replaceStream: vi.fn(), leave: vi.fn() };
  const studio = studioForTest({ hostCommand, fetch, engines: { peerRoom } });
  // Replies (Response.json among them) settle over a few turns of the event loop.
  const settle = async () => {
    for (let i = 0; i < 3; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  };
  const tick = async () => {
    studio.clock.advance(SERVER_POLL_MS);
    await settle();
  };
  return { ...studio, host, server, commands, joins, settle, tick };
}

describe('the studio server under the window', () => {
  it('a server that comes up after the studio started gives it a session', async () => {
    const { controller, host, server, settle, tick } = setup();
    controller.start();
    await settle();
    expect(controller.state.accessToken).toBe('');
    Object.assign(host, { phase: 'starting', message: 'Starting the studio server…' });
    await tick();
    expect(controller.state.server).toMatchObject({ phase: 'starting', message: 'Starting the studio server…' });
    Object.assign(host, { phase: 'running', generation: 1, message: '' });
    server.token = 'first';
    await tick();
    expect(controller.state.accessToken).toBe('first');
    expect(controller.state.server?.phase).toBe('running');
  });

  it('a restarted server gives a new session once, and the room is joined again with it', async () => {
    const { controller, host, server, joins, settle, tick } = setup();
    Object.assign(host, { phase: 'running', generation: 1 });
    server.token = 'first';
    controller.start();
    await settle();
    await tick();
    controller.setRoomCode('K7WQ2M');
    controller.joinRoom();
    expect(joins.at(-1)?.accessToken).toBe('first');
    const sessions = server.sessions;
    // Polls that see the same server change nothing.
    await tick();
    await tick();
    expect(server.sessions).toBe(sessions);
    Object.assign(host, { phase: 'running', generation: 2 });
    server.token = 'second';
    await tick();
    expect(controller.state.accessToken).toBe('second');
    expect(server.sessions).toBe(sessions + 1);
    expect(joins.map((join) => join.accessToken)).toEqual(['first', 'second']);
  });

  it('a room that was left is not joined again', async () => {
    const { controller, host, server, joins, settle, tick } = setup();
    Object.assign(host, { phase: 'external', generation: 1 });
    server.token = 'first';
    controller.start();
    await settle();
    controller.setRoomCode('K7WQ2M');
    controller.joinRoom();
    controller.leaveRoom();
    Object.assign(host, { generation: 2 });
    server.token = 'second';
    await tick();
    expect(controller.state.accessToken).toBe('second');
    expect(joins).toHaveLength(1);
  });

  it('a failure stays in the state with its words until a server answers, and Retry asks the host', async () => {
    const { controller, host, commands, settle, tick } = setup();
    Object.assign(host, { phase: 'failed', message: 'The studio server could not start: mode 0644', logTail: ['x'] });
    controller.start();
    await settle();
    for (let i = 0; i < 5; i += 1) await tick();
    expect(controller.state.server).toMatchObject({ phase: 'failed', logTail: ['x'] });
    await controller.retryServer();
    expect(commands.at(-1)).toBe('restart_server');
  });

  it('a studio pointed at another server ignores the host report', async () => {
    const { controller, host, settle } = setup();
    controller.store.update({ settings: { ...controller.state.settings, vpsUrl: 'https://studio.example.test' } });
    Object.assign(host, { phase: 'failed', message: 'The studio server could not start' });
    controller.start();
    await settle();
    expect(controller.state.server).toBeNull();
  });

  it('outside the desktop host nothing polls', async () => {
    const hostCommand = vi.fn(async () => Promise.reject(new Error('The desktop host is not available')));
    const { controller, clock } = studioForTest({ hostCommand });
    controller.start();
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
    clock.advance(SERVER_POLL_MS * 5);
    expect(hostCommand).toHaveBeenCalledTimes(1);
    expect(controller.state.server).toBeNull();
  });
});
