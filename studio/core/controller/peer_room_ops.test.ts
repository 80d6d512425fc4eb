import { describe, expect, it, vi } from 'vitest';
import type { PeerRoomLinkSlot } from './engine_slots';
import { studioForTest } from './studio.fakes';

type JoinOptions = Parameters<PeerRoomLinkSlot['join']>[0];

function setup() {
  const joins: JoinOptions[] = [];
  const peerRoom = {
    join: vi.fn((options: JoinOptions) => void joins.push(options)),
    replaceStream: vi.fn(),
    leave: vi.fn(),
  };
  const { controller } = studioForTest({ generateRoomCode: () => 'K7WQ2M', engines: { peerRoom } });
  controller.saveSettings({ ...controller.state.settings, vpsUrl: 'https://studio.example.test/' });
  return { controller, peerRoom, joins, lastJoin: () => joins.at(-1)! };
}

const stream = (id: string) => ({ id }) as unknown as MediaStream;

describe('joining the peer room', () => {
  it.each(['', '   '])('a blank code %j asks for one and joins nothing', (code) => {
    const { controller, peerRoom } = setup();
    controller.setRoomCode(code);
    controller.joinRoom();
    expect(peerRoom.join).not.toHaveBeenCalled();
    expect(controller.state.toasts.at(-1)).toMatchObject({ text: 'Enter or generate a room code first', tone: 'info' });
    expect(controller.state.roomStatus).toBe('disconnected');
  });

  it.each([
    ['the live output when there is one', stream('ai'), stream('raw'), 'ai'],
    ['the raw camera without live output', null, stream('raw'), 'raw'],
    ['nothing without either', null, null, undefined],
  ])('offers %s', (_, aiStream, rawStream, offered) => {
    const { controller, lastJoin } = setup();
    controller.store.update({ aiStream, rawStream });
    controller.setRoomCode(' k7wq2m ');
    controller.joinRoom();
    expect(lastJoin().vpsUrl).toBe('https://studio.example.test/');
    expect(lastJoin().roomId.trim().toUpperCase()).toBe('K7WQ2M');
    expect((lastJoin().localStream as { id?: string } | null)?.id).toBe(offered);
  });

  it("passes the session's access token to the link", () => {
    const { controller, lastJoin } = setup();
    controller.applySession({ accessToken: 'c0ffee', providers: controller.state.availability });
    controller.joinRoom();
    expect(lastJoin().accessToken).toBe('c0ffee');
  });

  it('keeps the status, detail and remote stream the link reports, for the view', () => {
    const { controller, lastJoin } = setup();
    controller.joinRoom();
    const { onStatus, onRemoteStream } = lastJoin();
    onStatus('waiting', 'Room K7WQ2M ready');
    expect(controller.state).toMatchObject({ roomStatus: 'waiting', roomDetail: 'Room K7WQ2M ready' });
    const remote = stream('peer');
    onRemoteStream(remote);
    onStatus('connected', 'Live peer stream active');
    expect(controller.state).toMatchObject({ roomStatus: 'connected', remotePeerStream: remote });
    onStatus('disconnected');
    expect(controller.state).toMatchObject({ roomStatus: 'disconnected', roomDetail: '' });
    onRemoteStream(null);
    expect(controller.state.remotePeerStream).toBeNull();
  });
});

describe('leaving the peer room', () => {
  it('leaves the link and resets status, detail and remote stream', () => {
    const { controller, peerRoom, lastJoin } = setup();
    controller.joinRoom();
    lastJoin().onStatus('connected', 'Peer connected');
    lastJoin().onRemoteStream(stream('peer'));
    controller.leaveRoom();
    expect(peerRoom.leave).toHaveBeenCalledTimes(1);
    expect(controller.state).toMatchObject({ roomStatus: 'disconnected', roomDetail: '', remotePeerStream: null });
  });

  it('is left when the studio is torn down', () => {
    const { controller, peerRoom } = setup();
    controller.joinRoom();
    controller.teardown();
    expect(peerRoom.leave).toHaveBeenCalledTimes(1);
  });
});
