import { describe, expect, it } from 'vitest';
import { FakePeer, FakeSocket, fakeStream } from './room_facilities.fakes';
import { PeerRoomLink, UNREACHABLE_SIGNALLING_MESSAGE, type RoomJoinOptions } from './peer_room_link';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function room(options: { socketThrows?: boolean } = {}) {
  const sockets: FakeSocket[] = [];
  const peers: FakePeer[] = [];
  const statuses: unknown[][] = [];
  const remotes: (MediaStream | null)[] = [];
  class Socket extends FakeSocket {
    constructor(url: string, protocols?: string[]) {
      if (options.socketThrows) throw new SyntaxError('invalid URL');
      super(url, protocols);
      sockets.push(this);
    }
  }
  class Peer extends FakePeer {
    constructor(configuration: RTCConfiguration) {
      super(configuration, peers.length + 1);
      peers.push(this);
    }
  }
  const link = new PeerRoomLink({ WebSocket: Socket, RTCPeerConnection: Peer, iceServers: [] });
  const join = (overrides: Partial<RoomJoinOptions> = {}) =>
    link.join({
      vpsUrl: 'http://127.0.0.1:8787',
      roomId: 'nuvo84',
      localStream: null,
      onStatus: (...args) => statuses.push(args),
      onRemoteStream: (stream) => remotes.push(stream),
      ...overrides,
    });
  /** Joins, opens the socket and forgets the statuses so far. */
  const joinOpen = (overrides: Partial<RoomJoinOptions> = {}) => {
    join(overrides);
    const socket = sockets.at(-1)!;
    socket.open();
    statuses.length = 0;
    return socket;
  };
  return { link, sockets, peers, statuses, remotes, join, joinOpen };
}

/** A session description whose origin line carries the peer connection's session id. */
function remoteSdp(type: 'offer' | 'answer', session: number, version = 1): string {
  return `v=0\r\no=- ${session} ${version} IN IP4 127.0.0.1\r\ns=- ${type}\r\n`;
}

const offerFrame = { type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: 'v=0 remote offer' } };

describe('joining a room', () => {
  it.each([
    ['http://127.0.0.1:8787', '  nuvo84 ', 'ws://127.0.0.1:8787/ws', 'NUVO84'],
    ['http://127.0.0.1:8787///', 'Ab3Xy9', 'ws://127.0.0.1:8787/ws', 'AB3XY9'],
    ['https://studio.example/', '\tqwerty\n', 'wss://studio.example/ws', 'QWERTY'],
  ])('%s with code %j', (vpsUrl, roomId, url, code) => {
    const { sockets, statuses, join } = room();
    join({ vpsUrl, roomId });
    expect(statuses).toEqual([['connecting', `Connecting to ${url}`]]);
    expect(sockets.map((socket) => socket.url)).toEqual([url]);
    expect(sockets[0].sent).toEqual([]);
    sockets[0].open();
    expect(sockets[0].sent).toEqual([{ type: 'join', roomId: code }]);
  });

  it('offers the access token as a subprotocol beside the signalling one, never in the address', () => {
    const { sockets, join } = room();
    const token = 'a1'.repeat(32);
    join({ accessToken: token });
    join({ accessToken: '' });
    expect(sockets.map((socket) => [socket.url, socket.protocols])).toEqual([
      ['ws://127.0.0.1:8787/ws', ['nuvora.signal', `nuvora.token.${token}`]],
      ['ws://127.0.0.1:8787/ws', []],
    ]);
  });

  it('leaves the previous room first, and the old socket stays silent', async () => {
    const { sockets, peers, statuses, join, joinOpen } = room();
    const first = joinOpen({ roomId: 'AAAAAA' });
    first.receive({ type: 'peer-joined' });
    await flush();
    join({ roomId: 'BBBBBB' });
    expect(first.closeCalls).toBe(1);
    expect(peers[0].closed).toBe(true);
    first.receive({ type: 'joined', peerCount: 2 });
    first.fail();
    first.emitClose();
    expect(statuses).toEqual([['connecting', 'Connecting to ws://127.0.0.1:8787/ws']]);
    sockets[1].open();
    expect(sockets[1].sent).toEqual([{ type: 'join', roomId: 'BBBBBB' }]);
  });

  it('reports an unreachable server, then the close, without raising', () => {
    const { statuses, joinOpen } = room();
    const socket = joinOpen();
    socket.fail();
    socket.emitClose();
    expect(statuses).toEqual([['error', UNREACHABLE_SIGNALLING_MESSAGE], ['disconnected']]);
  });

  it('reports a base URL that gives no socket address as unreachable', () => {
    const { statuses, join } = room({ socketThrows: true });
    expect(() => join({ vpsUrl: 'not a url' })).not.toThrow();
    expect(statuses.at(-1)).toEqual(['error', UNREACHABLE_SIGNALLING_MESSAGE]);
  });
});

describe('messages from the backend', () => {
  it.each([
    [{ type: 'joined', peerCount: 1 }, [['waiting', 'Room NUVO84 ready']]],
    [{ type: 'joined', peerCount: 2 }, [['connected', 'Room NUVO84 ready']]],
    [{ type: 'joined' }, [['waiting', 'Room NUVO84 ready']]],
    [{ type: 'joined', peerCount: '2' }, [['waiting', 'Room NUVO84 ready']]],
    [{ type: 'error', message: 'Room is full' }, [['error', 'Room is full']]],
    [{ type: 'error' }, [['error', 'Signaling error']]],
    [{ type: 'error', message: '  ' }, [['error', 'Signaling error']]],
  ])('%j', (frame, expected) => {
    const { statuses, joinOpen } = room();
    joinOpen().receive(frame);
    expect(statuses).toEqual(expected);
  });

  it.each([
    ['non-JSON text', 'hello'],
    ['a binary frame', new ArrayBuffer(8)],
    ['a JSON value that is no message', '[1,2]'],
    ['an unknown type', { type: 'mystery', peerCount: 2 }],
    ['an offer without sdp', { type: 'offer' }],
    ['an offer whose sdp is an answer', { type: 'offer', sdp: { type: 'answer', sdp: 'v=0' } }],
    ['an answer without any peer connection', { type: 'answer', sdp: { type: 'answer', sdp: 'v=0' } }],
    ['a candidate without any peer connection', { type: 'ice', candidate: { candidate: 'c', sdpMid: '0' } }],
    ['a peer-joined without a type field', { peerJoined: true }],
  ])('ignores %s and keeps working', async (_name, frame) => {
    const { peers, statuses, joinOpen } = room();
    const socket = joinOpen();
    socket.receive(frame);
    await flush();
    expect(statuses).toEqual([]);
    expect(peers).toHaveLength(0);
    expect(socket.sent).toHaveLength(1);
    socket.receive({ type: 'joined', peerCount: 1 });
    expect(statuses).toEqual([['waiting', 'Room NUVO84 ready']]);
  });

  it('ignores an answer when no offer of ours is outstanding', async () => {
    const { peers, statuses, joinOpen } = room();
    const socket = joinOpen();
    socket.receive(offerFrame);
    await flush();
    socket.receive({ type: 'answer', sdp: { type: 'answer', sdp: 'v=0 stray' } });
    await flush();
    expect(statuses).toEqual([]);
    expect(peers[0].remote).toEqual([offerFrame.sdp]);
  });
});

describe('offering side', () => {
  it('offers after a peer joins and applies the answer', async () => {
    const stream = fakeStream('cam', 'video', 'audio');
    const { peers, statuses, joinOpen } = room();
    const socket = joinOpen({ localStream: stream });
    socket.receive({ type: 'peer-joined' });
    await flush();
    expect(peers).toHaveLength(1);
    const pc = peers[0];
    expect(pc.configuration).toEqual({ iceServers: [] });
    expect(pc.added).toEqual(stream.getTracks().map((track) => ({ track, streams: [stream] })));
    expect(socket.sentOfType('offer')).toEqual([
      { type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: 'v=0 offer 1' } },
    ]);
    socket.receive({ type: 'answer', roomId: 'NUVO84', sdp: { type: 'answer', sdp: 'v=0 remote answer' } });
    await flush();
    expect(pc.remote).toEqual([{ type: 'answer', sdp: 'v=0 remote answer' }]);
    expect(statuses).toEqual([['connected', 'Peer connected']]);
  });

  it.each([
    ['nothing', [], ['audio', 'video']],
    ['only video', ['video'], ['audio']],
    ['both kinds', ['video', 'audio'], []],
  ] as const)('sending %s, offers to receive every kind it does not send', async (_, kinds, receiveOnly) => {
    const { peers, joinOpen } = room();
    const socket = joinOpen({ localStream: kinds.length ? fakeStream('cam', ...kinds) : null });
    socket.receive({ type: 'peer-joined' });
    await flush();
    expect(peers[0].transceivers).toEqual(receiveOnly.map((kind) => ({ kind, direction: 'recvonly' })));
    expect(socket.sentOfType('offer')).toHaveLength(1);
  });

  it('replaces its peer connection when another peer joins', async () => {
    const { peers, joinOpen } = room();
    const socket = joinOpen();
    socket.receive({ type: 'peer-joined' });
    socket.receive({ type: 'peer-joined' });
    await flush();
    expect(peers.map((pc) => pc.closed)).toEqual([true, false]);
    expect(socket.sentOfType('offer').map((offer) => offer.sdp)).toEqual([{ type: 'offer', sdp: 'v=0 offer 2' }]);
  });
});

describe('answering side', () => {
  it('answers an offer and adds candidates that arrive right behind it', async () => {
    const { peers, joinOpen } = room();
    const socket = joinOpen();
    const candidate = { candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 };
    socket.receive(offerFrame);
    socket.receive({ type: 'ice', roomId: 'NUVO84', candidate });
    await flush();
    expect(peers).toHaveLength(1);
    expect(peers[0].remote).toEqual([offerFrame.sdp]);
    expect(peers[0].candidates).toEqual([{ ...candidate, usernameFragment: null }]);
    expect(socket.sentOfType('answer')).toEqual([
      { type: 'answer', roomId: 'NUVO84', sdp: { type: 'answer', sdp: 'v=0 answer 1' } },
    ]);
  });

  it('sends no answer for an offer whose peer left while it was being answered', async () => {
    const { peers, remotes, statuses, joinOpen } = room();
    const socket = joinOpen();
    socket.receive(offerFrame);
    socket.receive({ type: 'peer-left' });
    await flush();
    expect(socket.sentOfType('answer')).toEqual([]);
    expect(peers[0].closed).toBe(true);
    expect(remotes).toEqual([null]);
    expect(statuses).toEqual([['waiting', 'Peer left room']]);
  });
});

describe('the peer connection', () => {
  async function linked() {
    const world = room();
    const socket = world.joinOpen();
    socket.receive(offerFrame);
    await flush();
    return { ...world, socket, pc: world.peers[0] };
  }

  it('sends each local candidate in its standard form, but not the end of gathering', async () => {
    const { socket, pc } = await linked();
    pc.emitCandidate({
      candidate: 'candidate:2 1 udp 9 127.0.0.1 6000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
      usernameFragment: 'uf',
    });
    pc.emitCandidate(null);
    expect(socket.sentOfType('ice')).toEqual([
      {
        type: 'ice',
        roomId: 'NUVO84',
        candidate: {
          candidate: 'candidate:2 1 udp 9 127.0.0.1 6000 typ host',
          sdpMid: '0',
          sdpMLineIndex: 0,
          usernameFragment: 'uf',
        },
      },
    ]);
  });

  it('hands over the first stream of a remote track, and calls it live once the connection is up', async () => {
    const { pc, remotes, statuses } = await linked();
    const first = fakeStream('remote-1', 'video');
    pc.emitTrack([]);
    pc.emitTrack([first, fakeStream('remote-2', 'video')]);
    expect(remotes).toEqual([first]);
    // A track arrives with the answer, before any media can flow: nothing is claimed yet.
    expect(statuses).toEqual([]);
    pc.enterState('connected');
    expect(statuses).toEqual([['connected', 'Live peer stream active']]);
  });

  it('follows the partner’s video: quiet while they stop sending, live again when they resume', async () => {
    const { pc, statuses } = await linked();
    const track = new EventTarget() as EventTarget & { kind: string; muted: boolean };
    Object.assign(track, { kind: 'video', muted: false });
    pc.ontrack?.({ streams: [fakeStream('remote', 'video')], track } as unknown as RTCTrackEvent);
    pc.enterState('connected');
    track.dispatchEvent(new Event('mute'));
    track.dispatchEvent(new Event('unmute'));
    track.dispatchEvent(new Event('ended'));
    expect(statuses).toEqual([
      ['connected', 'Live peer stream active'],
      ['connected', "Peer connected — waiting for your partner's stream"],
      ['connected', 'Live peer stream active'],
      ['connected', "Peer connected — waiting for your partner's stream"],
    ]);
  });

  it('says the connection failed, with the reason ICE gave', async () => {
    const { pc, statuses } = await linked();
    pc.onicecandidateerror?.({ errorText: 'STUN host lookup received error.', errorCode: 701 });
    pc.enterState('failed');
    expect(statuses).toEqual([
      [
        'error',
        'Connection failed: no network route between you and your partner (STUN host lookup received error, ICE error 701)',
      ],
    ]);
  });

  it.each([
    ['connected', [['connected', "Peer connected — waiting for your partner's stream"]]],
    ['failed', [['error', 'Connection failed: no network route between you and your partner']]],
    ['disconnected', [['waiting', 'Reconnecting peer…']]],
    ['connecting', []],
  ] as const)('reports connection state %s without renegotiating', async (state, expected) => {
    const { socket, pc, peers, statuses } = await linked();
    const sentBefore = socket.sent.length;
    pc.enterState(state);
    await flush();
    expect(statuses).toEqual(expected);
    expect(socket.sent).toHaveLength(sentBefore);
    expect(peers).toHaveLength(1);
  });

  it('on peer-left clears the remote stream, waits and closes the connection', async () => {
    const { socket, pc, remotes, statuses } = await linked();
    socket.receive({ type: 'peer-left' });
    expect(remotes).toEqual([null]);
    expect(statuses).toEqual([['waiting', 'Peer left room']]);
    expect(pc.closed).toBe(true);
    pc.emitTrack([fakeStream('late', 'video')]);
    pc.enterState('failed');
    socket.receive({ type: 'ice', candidate: { candidate: 'c', sdpMid: '0' } });
    await flush();
    expect(remotes).toEqual([null]);
    expect(statuses).toHaveLength(1);
    expect(pc.candidates).toEqual([]);
  });

  it('keeps the peer connection when the socket closes by itself, and drops what it can no longer send', async () => {
    const { socket, pc, statuses } = await linked();
    const sentBefore = socket.sent.length;
    socket.emitClose();
    pc.emitCandidate({ candidate: 'candidate:3', sdpMid: '0', sdpMLineIndex: 0 });
    pc.enterState('connected');
    expect(pc.closed).toBe(false);
    expect(socket.sent).toHaveLength(sentBefore);
    expect(statuses).toEqual([['disconnected'], ['connected', "Peer connected — waiting for your partner's stream"]]);
  });
});

describe('replacing the outgoing stream', () => {
  it('before any peer connection only records the stream, which the next connection sends', async () => {
    const { peers, joinOpen, link } = room();
    const socket = joinOpen({ localStream: fakeStream('camera', 'video') });
    const live = fakeStream('live', 'video', 'audio');
    link.replaceStream(live);
    expect(peers).toHaveLength(0);
    socket.receive({ type: 'peer-joined' });
    await flush();
    expect(peers[0].added.map((entry) => entry.track)).toEqual(live.getTracks());
    expect(peers[0].added.every((entry) => entry.streams[0] === live)).toBe(true);
  });

  it.each([
    ['swaps a kind already sent in place, without a new offer', ['video'], ['video'], 0],
    ['adds a kind not sent yet and offers it anew', ['video'], ['video', 'audio'], 1],
  ] as const)('on a running connection %s', async (_, sentKinds, newKinds, newOffers) => {
    const { peers, joinOpen, link } = room();
    const camera = fakeStream('camera', ...sentKinds);
    const socket = joinOpen({ localStream: camera });
    socket.receive({ type: 'peer-joined' });
    await flush();
    socket.receive({ type: 'answer', roomId: 'NUVO84', sdp: { type: 'answer', sdp: remoteSdp('answer', 77) } });
    await flush();
    const pc = peers[0];
    const videoSender = pc.senders[0];
    const live = fakeStream('live', ...newKinds);
    const [liveVideo, ...others] = live.getTracks();
    link.replaceStream(live);
    await flush();
    expect(videoSender.replaced).toEqual([liveVideo]);
    // A new kind joins the stream the peer already shows, so it arrives in the same remote stream.
    expect(pc.added.slice(sentKinds.length)).toEqual(others.map((track) => ({ track, streams: [camera] })));
    expect(socket.sentOfType('offer')).toHaveLength(1 + newOffers);
    expect(peers).toHaveLength(1);
  });

  it('holds a new offer until the outstanding one is answered', async () => {
    const { peers, joinOpen, link } = room();
    const socket = joinOpen();
    socket.receive({ type: 'peer-joined' });
    await flush();
    link.replaceStream(fakeStream('live', 'video', 'audio'));
    await flush();
    expect(socket.sentOfType('offer')).toHaveLength(1);
    socket.receive({ type: 'answer', roomId: 'NUVO84', sdp: { type: 'answer', sdp: remoteSdp('answer', 77) } });
    await flush();
    expect(socket.sentOfType('offer')).toHaveLength(2);
    expect(peers[0].signalingState).toBe('have-local-offer');
  });
});

describe('renegotiating', () => {
  /** The answering side of a running connection whose peer's session is 77. */
  async function answered(localStream: MediaStream | null = null) {
    const world = room();
    const socket = world.joinOpen({ localStream });
    socket.receive({ type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: remoteSdp('offer', 77) } });
    await flush();
    return { ...world, socket, pc: world.peers[0] };
  }

  it('answers a further offer of the same peer session on the running connection', async () => {
    const { socket, pc, peers } = await answered();
    const again = { type: 'offer', sdp: remoteSdp('offer', 77, 2) } as const;
    socket.receive({ type: 'offer', roomId: 'NUVO84', sdp: again });
    await flush();
    expect(peers).toHaveLength(1);
    expect(pc.remote.at(-1)).toEqual(again);
    expect(socket.sentOfType('answer')).toHaveLength(2);
  });

  it('starts a new connection for an offer of another session', async () => {
    const { socket, peers } = await answered();
    socket.receive({ type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: remoteSdp('offer', 78) } });
    await flush();
    expect(peers.map((pc) => pc.closed)).toEqual([true, false]);
    expect(peers[1].remote).toEqual([{ type: 'offer', sdp: remoteSdp('offer', 78) }]);
  });

  it('on colliding offers the answering side rolls back, answers, then offers again', async () => {
    const { socket, pc, link } = await answered();
    link.replaceStream(fakeStream('live', 'video'));
    await flush();
    expect(pc.signalingState).toBe('have-local-offer');
    socket.receive({ type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: remoteSdp('offer', 77, 2) } });
    await flush();
    expect(pc.local.map((description) => description.type)).toEqual(['answer', 'offer', 'rollback', 'answer', 'offer']);
    expect(socket.sentOfType('answer')).toHaveLength(2);
    expect(socket.sentOfType('offer')).toHaveLength(2);
  });

  it("on colliding offers the offering side keeps its own and ignores the peer's", async () => {
    const { peers, joinOpen, link } = room();
    const socket = joinOpen();
    socket.receive({ type: 'peer-joined' });
    await flush();
    socket.receive({ type: 'answer', roomId: 'NUVO84', sdp: { type: 'answer', sdp: remoteSdp('answer', 77) } });
    await flush();
    link.replaceStream(fakeStream('live', 'audio'));
    await flush();
    socket.receive({ type: 'offer', roomId: 'NUVO84', sdp: { type: 'offer', sdp: remoteSdp('offer', 77, 2) } });
    await flush();
    const pc = peers[0];
    expect(pc.signalingState).toBe('have-local-offer');
    expect(pc.remote).toHaveLength(1);
    expect(socket.sentOfType('answer')).toEqual([]);
  });
});

describe('leaving', () => {
  it('closes everything and reports nothing, even when the old socket closes later', async () => {
    const { peers, statuses, remotes, joinOpen, link } = room();
    const socket = joinOpen();
    socket.receive(offerFrame);
    await flush();
    link.leave();
    expect(socket.closeCalls).toBe(1);
    expect(peers[0].closed).toBe(true);
    socket.emitClose();
    peers[0].emitTrack([fakeStream('late', 'video')]);
    expect(statuses).toEqual([]);
    expect(remotes).toEqual([]);
  });

  it('is harmless when not in a room', () => {
    const { link, statuses } = room();
    expect(() => link.leave()).not.toThrow();
    expect(statuses).toEqual([]);
  });
});
