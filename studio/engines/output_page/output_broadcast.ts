// Feeds the output page's viewers: while the studio is live, a signalling socket of its own says
// "broadcast", and each viewer the server announces gets its own peer connection carrying the live
// output's tracks, offered by the studio. A viewer that leaves closes only its own connection;
// the stream ending (or changing) ends them all, and viewers are offered again on the next one.

export interface BroadcastSocket {
  readonly readyState: number;
  send(text: string): void;
  close(): void;
  onopen: (() => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: (() => void) | null;
}

/** What the broadcast uses of an RTCPeerConnection. */
export interface BroadcastPeer {
  addTrack(track: MediaStreamTrack, stream: MediaStream): unknown;
  createOffer(): Promise<RTCSessionDescriptionInit>;
  setLocalDescription(description: RTCSessionDescriptionInit): Promise<void>;
  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void>;
  addIceCandidate(candidate: RTCIceCandidateInit): Promise<void>;
  readonly localDescription: RTCSessionDescriptionInit | null;
  onicecandidate: ((event: { candidate: { toJSON(): RTCIceCandidateInit } | null }) => void) | null;
  close(): void;
}

export interface OutputBroadcastPorts {
  openSocket(url: string, protocols: string[]): BroadcastSocket;
  createPeer(): BroadcastPeer;
  /** Schedules a reconnection; returns a cancel. */
  later(run: () => void, ms: number): () => void;
}

const OPEN = 1;
const RETRY_MS = [500, 1000, 2000, 4000, 8000];

type Incoming =
  | { type: 'viewer-joined' | 'viewer-left'; viewerId: string }
  | { type: 'answer'; viewerId: string; sdp: RTCSessionDescriptionInit }
  | { type: 'ice'; viewerId: string; candidate: RTCIceCandidateInit };

function read(data: unknown): Incoming | null {
  if (typeof data !== 'string') return null;
  try {
    const value = JSON.parse(data) as Record<string, unknown>;
    if (typeof value !== 'object' || value === null || typeof value.viewerId !== 'string') return null;
    if (value.type === 'viewer-joined' || value.type === 'viewer-left') return value as Incoming;
    if (value.type === 'answer' && typeof value.sdp === 'object' && value.sdp !== null) return value as Incoming;
    if (value.type === 'ice' && typeof value.candidate === 'object' && value.candidate !== null)
      return value as Incoming;
  } catch {
    // Not JSON: dropped like any other unknown frame.
  }
  return null;
}

export class OutputBroadcast {
  private socket: BroadcastSocket | null = null;
  private stream: MediaStream | null = null;
  private readonly peers = new Map<string, BroadcastPeer>();
  private cancelRetry: (() => void) | null = null;
  private attempts = 0;
  private stopped = false;

  constructor(
    private readonly url: () => string,
    private readonly token: () => string,
    private readonly ports: OutputBroadcastPorts,
  ) {}

  /** The live output, or null while the studio is not live. */
  setStream(stream: MediaStream | null): void {
    if (stream === this.stream) return;
    this.endPeers();
    this.stream = stream;
    if (!stream) return this.send({ type: 'broadcast-end' });
    if (this.socket?.readyState === OPEN) this.send({ type: 'broadcast' });
    else if (!this.socket) this.connect();
  }

  /** Ends every viewer's connection and the socket (the studio closes or the key is revoked). */
  stop(): void {
    this.stopped = true;
    this.endPeers();
    this.cancelRetry?.();
    this.cancelRetry = null;
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }

  get viewerCount(): number {
    return this.peers.size;
  }

  private connect(): void {
    if (this.stopped) return;
    const socket = this.ports.openSocket(this.url(), ['nuvora.signal', `nuvora.token.${this.token()}`]);
    this.socket = socket;
    socket.onopen = () => {
      this.attempts = 0;
      if (this.stream) this.send({ type: 'broadcast' });
    };
    socket.onmessage = (event) => {
      const message = read(event.data);
      if (message && this.socket === socket) void this.handle(message);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.endPeers();
      if (this.stopped || !this.stream) return;
      const wait = RETRY_MS[Math.min(this.attempts++, RETRY_MS.length - 1)];
      this.cancelRetry = this.ports.later(() => {
        this.cancelRetry = null;
        if (!this.socket && this.stream) this.connect();
      }, wait);
    };
  }

  private async handle(message: Incoming): Promise<void> {
    const peer = this.peers.get(message.viewerId);
    switch (message.type) {
      case 'viewer-joined':
        return this.offer(message.viewerId);
      case 'viewer-left':
        peer?.close();
        this.peers.delete(message.viewerId);
        return;
      case 'answer':
        await peer?.setRemoteDescription(message.sdp).catch(() => this.drop(message.viewerId, peer));
        return;
      case 'ice':
        await peer?.addIceCandidate(message.candidate).catch(() => undefined);
        return;
    }
  }

  private async offer(viewerId: string): Promise<void> {
    const stream = this.stream;
    if (!stream) return;
    this.peers.get(viewerId)?.close();
    const peer = this.ports.createPeer();
    this.peers.set(viewerId, peer);
    for (const track of stream.getTracks()) peer.addTrack(track, stream);
    peer.onicecandidate = (event) => {
      if (event.candidate && this.peers.get(viewerId) === peer)
        this.send({ type: 'ice', viewerId, candidate: event.candidate.toJSON() });
    };
    try {
      await peer.setLocalDescription(await peer.createOffer());
      if (this.peers.get(viewerId) === peer) this.send({ type: 'offer', viewerId, sdp: peer.localDescription });
    } catch {
      this.drop(viewerId, peer);
    }
  }

  private drop(viewerId: string, peer: BroadcastPeer): void {
    peer.close();
    if (this.peers.get(viewerId) === peer) this.peers.delete(viewerId);
  }

  private endPeers(): void {
    for (const peer of this.peers.values()) peer.close();
    this.peers.clear();
  }

  private send(message: Record<string, unknown>): void {
    if (this.socket?.readyState === OPEN) this.socket.send(JSON.stringify(message));
  }
}

/** The browser's own socket and peer connection. Viewers are on this computer or its network, so
 *  no STUN server is asked: nothing of the output's addresses leaves for a third party. */
export const browserBroadcastPorts: OutputBroadcastPorts = {
  openSocket: (url, protocols) => new WebSocket(url, protocols) as unknown as BroadcastSocket,
  createPeer: () => new RTCPeerConnection({ iceServers: [] }) as unknown as BroadcastPeer,
  later: (run, ms) => {
    const handle = setTimeout(run, ms);
    return () => clearTimeout(handle);
  },
};
