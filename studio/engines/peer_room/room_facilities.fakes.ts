// Stand-ins for the socket, the peer connection and media streams, for unit tests of the room
// link. The peer connection keeps the real signalling-state rules that the link depends on.

import type { PeerConnection, PeerSender, SignalSocket } from './peer_room_link';

export class FakeSocket implements SignalSocket {
  readyState = 0;
  closeCalls = 0;
  readonly sent: unknown[] = [];
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;

  constructor(
    readonly url: string,
    readonly protocols: string[] = [],
  ) {}

  send(data: string): void {
    if (this.readyState !== 1) throw new Error('socket is not open');
    this.sent.push(JSON.parse(data));
  }

  /** Closing only starts the handshake; the close event comes later (`emitClose`). */
  close(): void {
    this.closeCalls += 1;
    this.readyState = 2;
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }

  receive(message: unknown): void {
    const data = typeof message === 'string' || message instanceof ArrayBuffer ? message : JSON.stringify(message);
    this.onmessage?.({ data } as MessageEvent);
  }

  fail(): void {
    this.onerror?.(new Event('error'));
  }

  emitClose(): void {
    this.readyState = 3;
    this.onclose?.({ code: 1006 } as CloseEvent);
  }

  sentOfType(type: string): Record<string, unknown>[] {
    return this.sent.filter((message) => (message as { type?: unknown }).type === type) as Record<string, unknown>[];
  }
}

export class FakeTrack {
  constructor(
    readonly kind: 'audio' | 'video',
    readonly id: string,
  ) {}
}

export function fakeStream(id: string, ...kinds: ('audio' | 'video')[]): MediaStream {
  const tracks = kinds.map((kind, index) => new FakeTrack(kind, `${id}-${kind}-${index}`));
  return { id, getTracks: () => [...tracks] } as unknown as MediaStream;
}

export class FakeSender implements PeerSender {
  readonly replaced: (MediaStreamTrack | null)[] = [];

  constructor(public track: MediaStreamTrack | null) {}

  async replaceTrack(track: MediaStreamTrack | null): Promise<void> {
    this.replaced.push(track);
    this.track = track;
  }
}

export class FakePeer implements PeerConnection {
  connectionState: RTCPeerConnectionState = 'new';
  signalingState: RTCSignalingState = 'stable';
  closed = false;
  readonly senders: FakeSender[] = [];
  readonly added: { track: MediaStreamTrack; streams: MediaStream[] }[] = [];
  /** Transceivers made without a track: the kind and direction asked for. */
  readonly transceivers: { kind: 'audio' | 'video'; direction: RTCRtpTransceiverDirection | undefined }[] = [];
  readonly local: RTCSessionDescriptionInit[] = [];
  readonly remote: RTCSessionDescriptionInit[] = [];
  readonly candidates: RTCIceCandidateInit[] = [];
  onicecandidate: ((event: RTCPeerConnectionIceEvent) => void) | null = null;
  ontrack: ((event: RTCTrackEvent) => void) | null = null;
  onconnectionstatechange: ((event: Event) => void) | null = null;
  onicecandidateerror: ((event: Pick<RTCPeerConnectionIceErrorEvent, 'errorText' | 'errorCode'>) => void) | null = null;

  constructor(
    readonly configuration: RTCConfiguration,
    private readonly serial: number,
  ) {}

  addTrack(track: MediaStreamTrack, ...streams: MediaStream[]): FakeSender {
    if (this.closed) throw new Error('InvalidStateError');
    this.added.push({ track, streams });
    const sender = new FakeSender(track);
    this.senders.push(sender);
    return sender;
  }

  addTransceiver(kind: 'audio' | 'video', init: RTCRtpTransceiverInit): void {
    if (this.closed) throw new Error('InvalidStateError');
    this.transceivers.push({ kind, direction: init.direction });
  }

  getSenders(): FakeSender[] {
    return [...this.senders];
  }

  async createOffer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'offer', sdp: `v=0 offer ${this.serial}` };
  }

  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    if (this.signalingState !== 'have-remote-offer') throw new Error('InvalidStateError');
    return { type: 'answer', sdp: `v=0 answer ${this.serial}` };
  }

  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    if (description.type === 'rollback' && this.signalingState !== 'have-local-offer')
      throw new Error('InvalidStateError');
    this.local.push(description);
    this.signalingState = description.type === 'offer' ? 'have-local-offer' : 'stable';
  }

  /** Like a browser without implicit rollback: an offer over an outstanding local offer is refused. */
  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    if (this.closed) throw new Error('InvalidStateError');
    if (description.type === 'answer' && this.signalingState !== 'have-local-offer')
      throw new Error('InvalidStateError');
    if (description.type === 'offer' && this.signalingState === 'have-local-offer')
      throw new Error('InvalidStateError');
    this.remote.push(description);
    this.signalingState = description.type === 'offer' ? 'have-remote-offer' : 'stable';
  }

  async addIceCandidate(candidate: RTCIceCandidateInit): Promise<void> {
    if (this.remote.length === 0 && this.signalingState === 'stable') throw new Error('InvalidStateError');
    this.candidates.push(candidate);
  }

  close(): void {
    this.closed = true;
    this.connectionState = 'closed';
  }

  emitCandidate(candidate: RTCIceCandidateInit | null): void {
    this.onicecandidate?.({ candidate } as RTCPeerConnectionIceEvent);
  }

  emitTrack(streams: MediaStream[]): void {
    this.ontrack?.({ streams } as unknown as RTCTrackEvent);
  }

  enterState(state: RTCPeerConnectionState): void {
    this.connectionState = state;
    this.onconnectionstatechange?.(new Event('connectionstatechange'));
  }
}
