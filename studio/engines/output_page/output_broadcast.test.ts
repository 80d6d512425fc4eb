import { describe, expect, it } from 'vitest';
import { OutputBroadcast, type BroadcastPeer, type BroadcastSocket } from './output_broadcast';

// The studio's side of the output page against a scripted socket and recording peers: one
// connection per viewer, a viewer leaving or joining touches no other, and the stream's end or
// change ends them all.

class FakeSocket implements BroadcastSocket {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly protocols: string[]) {}
  send(text: string) {
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  hear(message: Record<string, unknown>) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  types() {
    return this.sent.map((message) => message.type);
  }
}

class FakePeer implements BroadcastPeer {
  tracks: MediaStreamTrack[] = [];
  closed = false;
  remote: RTCSessionDescriptionInit | null = null;
  localDescription: RTCSessionDescriptionInit | null = null;
  onicecandidate: BroadcastPeer['onicecandidate'] = null;
  addTrack(track: MediaStreamTrack) {
    this.tracks.push(track);
  }
  createOffer() {
    return Promise.resolve({ type: 'offer' as const, sdp: `offer ${peers.length}` });
  }
  setLocalDescription(description: RTCSessionDescriptionInit) {
    this.localDescription = description;
    return Promise.resolve();
  }
  setRemoteDescription(description: RTCSessionDescriptionInit) {
    this.remote = description;
    return Promise.resolve();
  }
  addIceCandidate() {
    return Promise.resolve();
  }
  close() {
    this.closed = true;
  }
}

let peers: FakePeer[] = [];

function setUp() {
  peers = [];
  const sockets: FakeSocket[] = [];
  const retries: (() => void)[] = [];
  const broadcast = new OutputBroadcast(
    () => 'ws://127.0.0.1:8787/ws',
    () => 'TOKEN',
    {
      openSocket: (_url, protocols) => {
        const socket = new FakeSocket(protocols);
        sockets.push(socket);
        return socket;
      },
      createPeer: () => {
        const peer = new FakePeer();
        peers.push(peer);
        return peer;
      },
      later: (run) => {
        retries.push(run);
        return () => undefined;
      },
    },
  );
  return { broadcast, sockets, retries };
}

function stream(...kinds: string[]): MediaStream {
  const tracks = kinds.map((kind) => ({ kind }) as MediaStreamTrack);
  return { getTracks: () => tracks } as unknown as MediaStream;
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('OutputBroadcast', () => {
  it('offers each viewer its own connection and leaves the others alone', async () => {
    const { broadcast, sockets } = setUp();
    broadcast.setStream(stream('video', 'audio'));
    const socket = sockets[0];
    expect(socket.protocols).toEqual(['nuvora.signal', 'nuvora.token.TOKEN']);
    socket.open();
    expect(socket.types()).toEqual(['broadcast']);

    socket.hear({ type: 'viewer-joined', viewerId: 'v1' });
    socket.hear({ type: 'viewer-joined', viewerId: 'v2' });
    await settle();
    expect(peers).toHaveLength(2);
    expect(peers.map((peer) => peer.tracks.map((track) => track.kind))).toEqual([
      ['video', 'audio'],
      ['video', 'audio'],
    ]);
    expect(socket.sent.filter((m) => m.type === 'offer').map((m) => m.viewerId)).toEqual(['v1', 'v2']);

    socket.hear({ type: 'answer', viewerId: 'v2', sdp: { type: 'answer', sdp: 'a2' } });
    await settle();
    expect(peers.map((peer) => peer.remote?.sdp ?? null)).toEqual([null, 'a2']);

    socket.hear({ type: 'viewer-left', viewerId: 'v2' });
    expect(peers.map((peer) => peer.closed)).toEqual([false, true]);
    expect(broadcast.viewerCount).toBe(1);
  });

  it('ends every connection when the studio stops being live and offers again when it is live again', async () => {
    const { broadcast, sockets } = setUp();
    const first = stream('video');
    broadcast.setStream(first);
    sockets[0].open();
    sockets[0].hear({ type: 'viewer-joined', viewerId: 'v1' });
    await settle();
    broadcast.setStream(null);
    expect(peers[0].closed).toBe(true);
    expect(sockets[0].types()).toEqual(['broadcast', 'offer', 'broadcast-end']);
    broadcast.setStream(stream('video'));
    expect(sockets[0].types().at(-1)).toBe('broadcast');
    expect(sockets).toHaveLength(1);
  });

  it('reconnects after the socket drops while live, and not after stop', () => {
    const { broadcast, sockets, retries } = setUp();
    broadcast.setStream(stream('video'));
    sockets[0].open();
    sockets[0].onclose?.();
    expect(retries).toHaveLength(1);
    retries[0]();
    expect(sockets).toHaveLength(2);
    sockets[1].open();
    expect(sockets[1].types()).toEqual(['broadcast']);

    broadcast.stop();
    sockets[1].onclose?.();
    expect(retries).toHaveLength(1);
  });
});
