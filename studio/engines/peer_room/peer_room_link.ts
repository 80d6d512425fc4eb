// A private one-to-one room: both studios join by code on the backend's signalling socket, the
// backend relays offer, answer and ICE between them, and the media then flows peer to peer. Each
// side sends its current stream and shows what the other sends. Nothing here throws at the caller:
// progress and trouble are reported through `onStatus`.

import { backendSocketUrl } from '../../core/backend/backend_access';
import { DEFAULT_ICE_SERVERS } from './ice_servers';
import { cryptoRandomFill, generateRoomCode as drawRoomCode, type RandomFill } from './room_code';
import {
  candidateToJson,
  encodeSignal,
  parseSignal,
  type IncomingSignal,
  type OutgoingSignal,
  type SessionDescription,
} from './signalling';

export { DEFAULT_ICE_SERVERS } from './ice_servers';

export type RoomStatus = 'connecting' | 'waiting' | 'connected' | 'error' | 'disconnected';

export interface RoomJoinOptions {
  /** The studio backend's base URL; the room socket is its "/ws". */
  vpsUrl: string;
  /** The room code as typed; blanks around it and letter case do not matter. */
  roomId: string;
  /** The stream offered to the peer, or null to only watch. */
  localStream: MediaStream | null;
  onStatus: (status: RoomStatus, detail?: string) => void;
  /** The peer's stream, or null when the peer has left. */
  onRemoteStream: (stream: MediaStream | null) => void;
}

/** What the link uses of a WebSocket. */
export interface SignalSocket {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
}

/** What the link uses of an outgoing RTP sender. */
export interface PeerSender {
  readonly track: MediaStreamTrack | null;
  replaceTrack(track: MediaStreamTrack | null): Promise<void>;
}

/** What the link uses of an RTCPeerConnection. */
export interface PeerConnection {
  readonly connectionState: RTCPeerConnectionState;
  readonly signalingState: RTCSignalingState;
  addTrack(track: MediaStreamTrack, ...streams: MediaStream[]): unknown;
  getSenders(): PeerSender[];
  createOffer(): Promise<RTCSessionDescriptionInit>;
  createAnswer(): Promise<RTCSessionDescriptionInit>;
  setLocalDescription(description: RTCSessionDescriptionInit): Promise<void>;
  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void>;
  addIceCandidate(candidate: RTCIceCandidateInit): Promise<void>;
  close(): void;
  onicecandidate: ((event: RTCPeerConnectionIceEvent) => void) | null;
  ontrack: ((event: RTCTrackEvent) => void) | null;
  onconnectionstatechange: ((event: Event) => void) | null;
}

export type SignalSocketConstructor = new (url: string) => SignalSocket;
export type PeerConnectionConstructor = new (configuration: RTCConfiguration) => PeerConnection;

export interface PeerRoomLinkOptions {
  /** Defaults to the global WebSocket. */
  WebSocket?: SignalSocketConstructor;
  /** Defaults to the global RTCPeerConnection. */
  RTCPeerConnection?: PeerConnectionConstructor;
  /** Defaults to DEFAULT_ICE_SERVERS (two public STUN servers). */
  iceServers?: readonly RTCIceServer[];
  /** Random source of room codes; defaults to `crypto.getRandomValues`. */
  getRandomValues?: RandomFill;
}

export const UNREACHABLE_SIGNALLING_MESSAGE = 'Could not reach VPS signaling server. Check Settings -> VPS URL.';

const SOCKET_OPEN = 1;

type RoomCallbacks = Pick<RoomJoinOptions, 'onStatus' | 'onRemoteStream'>;

function describe(description: RTCSessionDescriptionInit, type: SessionDescription['type']): SessionDescription {
  return { type, sdp: description.sdp ?? '' };
}

function ignoreFailure(action: () => unknown): void {
  try {
    Promise.resolve(action()).catch(() => {});
  } catch {
    // A failed step leaves the link waiting for the backend's next message.
  }
}

export class PeerRoomLink {
  private ws: SignalSocket | null = null;
  private pc: PeerConnection | null = null;
  private localStream: MediaStream | null = null;
  private roomId = '';
  private callbacks: RoomCallbacks | null = null;
  private readonly iceServers: readonly RTCIceServer[];

  constructor(private readonly options: PeerRoomLinkOptions = {}) {
    this.iceServers = options.iceServers ?? DEFAULT_ICE_SERVERS;
  }

  /** Starts joining the room and returns at once; progress comes through `onStatus`. */
  join(options: RoomJoinOptions): void {
    this.leave();
    this.roomId = options.roomId.trim().toUpperCase();
    this.localStream = options.localStream ?? null;
    this.callbacks = { onStatus: options.onStatus, onRemoteStream: options.onRemoteStream };
    const url = backendSocketUrl(options.vpsUrl, '/ws');
    this.report('connecting', 'Connecting to ' + url);
    this.openSocket(url);
  }

  /** Makes the stream the one offered to the peer, swapping tracks in place on a running connection. */
  replaceStream(stream: MediaStream | null): void {
    this.localStream = stream;
    const pc = this.pc;
    if (!pc || !stream) return;
    // Replacing in place keeps the negotiated session; a new kind is added without a new offer.
    const senders = pc.getSenders();
    for (const track of stream.getTracks()) {
      const sender = senders.find((candidate) => candidate.track?.kind === track.kind);
      if (sender) ignoreFailure(() => sender.replaceTrack(track));
      else ignoreFailure(() => pc.addTrack(track, stream));
    }
  }

  /** Closes the peer connection and the socket; nothing is reported afterwards. */
  leave(): void {
    this.callbacks = null;
    this.closePeer();
    const ws = this.ws;
    // Cleared before closing, so the old socket's late close event finds it is no longer current.
    this.ws = null;
    if (ws) ignoreFailure(() => ws.close());
  }

  /** A new room code to show the user and pass to the partner. */
  generateRoomCode(): string {
    return drawRoomCode(this.options.getRandomValues ?? cryptoRandomFill);
  }

  private report(status: RoomStatus, detail?: string): void {
    const callbacks = this.callbacks;
    if (!callbacks) return;
    if (detail === undefined) callbacks.onStatus(status);
    else callbacks.onStatus(status, detail);
  }

  private openSocket(url: string): void {
    let ws: SignalSocket;
    try {
      const Socket = this.options.WebSocket ?? globalThis.WebSocket;
      ws = new Socket(url);
    } catch {
      // A base URL that makes no socket address fails like an unreachable server.
      this.report('error', UNREACHABLE_SIGNALLING_MESSAGE);
      return;
    }
    this.ws = ws;
    ws.onopen = () => {
      if (this.ws === ws) this.send({ type: 'join', roomId: this.roomId });
    };
    ws.onerror = () => {
      if (this.ws === ws) this.report('error', UNREACHABLE_SIGNALLING_MESSAGE);
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.report('disconnected');
    };
    ws.onmessage = (event) => {
      if (this.ws === ws) this.handleFrame(event.data);
    };
  }

  private send(signal: OutgoingSignal): void {
    const ws = this.ws;
    if (!ws || ws.readyState !== SOCKET_OPEN) return;
    ignoreFailure(() => ws.send(encodeSignal(signal)));
  }

  private handleFrame(data: unknown): void {
    const signal = parseSignal(data);
    if (!signal) return;
    // Messages are handled in arrival order; the asynchronous steps of one do not hold up the next.
    ignoreFailure(() => this.respond(signal));
  }

  private respond(signal: IncomingSignal): Promise<void> | void {
    switch (signal.type) {
      case 'joined':
        return this.report(signal.peerCount > 1 ? 'connected' : 'waiting', `Room ${this.roomId} ready`);
      case 'peer-joined':
        return this.sendOffer();
      case 'offer':
        return this.sendAnswer(signal.sdp);
      case 'answer':
        return this.applyAnswer(signal.sdp);
      case 'ice':
        return this.pc?.addIceCandidate(signal.candidate);
      case 'peer-left':
        return this.peerLeft();
      case 'error':
        return this.report('error', signal.message ?? 'Signaling error');
    }
  }

  private async sendOffer(): Promise<void> {
    const pc = this.openPeer();
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    if (this.pc === pc) this.send({ type: 'offer', roomId: this.roomId, sdp: describe(offer, 'offer') });
  }

  private async sendAnswer(offer: SessionDescription): Promise<void> {
    // The remote description is applied before the first await, so candidates that arrive right
    // behind the offer find this connection and queue behind it.
    const pc = this.openPeer();
    await pc.setRemoteDescription(offer);
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    if (this.pc === pc) this.send({ type: 'answer', roomId: this.roomId, sdp: describe(answer, 'answer') });
  }

  private async applyAnswer(answer: SessionDescription): Promise<void> {
    const pc = this.pc;
    // Only an offer of ours can be answered; anything else would be refused by the connection anyway.
    if (!pc || pc.signalingState !== 'have-local-offer') return;
    await pc.setRemoteDescription(answer);
    if (this.pc === pc) this.report('connected', 'Peer connected');
  }

  private peerLeft(): void {
    this.callbacks?.onRemoteStream(null);
    this.report('waiting', 'Peer left room');
    this.closePeer();
  }

  private openPeer(): PeerConnection {
    this.closePeer();
    const Peer = this.options.RTCPeerConnection ?? globalThis.RTCPeerConnection;
    const pc = new Peer({ iceServers: [...this.iceServers] });
    this.pc = pc;
    const stream = this.localStream;
    if (stream) for (const track of stream.getTracks()) pc.addTrack(track, stream);
    pc.onicecandidate = (event) => {
      if (this.pc !== pc || !event.candidate) return;
      this.send({ type: 'ice', roomId: this.roomId, candidate: candidateToJson(event.candidate) });
    };
    pc.ontrack = (event) => {
      const remote = event.streams[0];
      if (this.pc !== pc || !remote) return;
      this.callbacks?.onRemoteStream(remote);
      this.report('connected', 'Live peer stream active');
    };
    pc.onconnectionstatechange = () => {
      if (this.pc !== pc) return;
      // No renegotiation on failure: the backend's next message (a rejoin, an offer) restarts things.
      if (pc.connectionState === 'connected') this.report('connected', 'Peer connected');
      else if (pc.connectionState === 'failed' || pc.connectionState === 'disconnected')
        this.report('waiting', 'Reconnecting peer…');
    };
    return pc;
  }

  private closePeer(): void {
    const pc = this.pc;
    this.pc = null;
    if (pc) ignoreFailure(() => pc.close());
  }
}
