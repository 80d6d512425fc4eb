// A private one-to-one room: both studios join by code on the backend's signalling socket, the
// backend relays offer, answer and ICE between them, and the media then flows peer to peer. Each
// side sends its current stream and shows what the other sends. Nothing here throws at the caller:
// progress and trouble are reported through `onStatus`.

import { backendSocketUrl } from '../../core/backend/backend_access';
import { DEFAULT_ICE_SERVERS } from './ice_servers';
import { peerMediaStatus, type RemoteVideo } from './peer_media_status';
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
  /** The session's access token; the room socket carries it as a subprotocol, never in the URL. */
  accessToken?: string;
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
  addTransceiver(kind: 'audio' | 'video', init: RTCRtpTransceiverInit): unknown;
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
  /** Absent on some fakes and older engines; the status then names no ICE reason. */
  onicecandidateerror?: ((event: RTCPeerConnectionIceErrorEvent) => void) | null;
}

export type SignalSocketConstructor = new (url: string, protocols?: string[]) => SignalSocket;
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

/** The subprotocol the studio backend answers a room socket with. */
export const SIGNAL_PROTOCOL = 'nuvora.signal';

/** A browser cannot put headers on a WebSocket, so the token travels as an offered subprotocol. */
export function signalProtocols(accessToken: string | undefined): string[] {
  return accessToken ? [SIGNAL_PROTOCOL, `nuvora.token.${accessToken}`] : [];
}

const SOCKET_OPEN = 1;
const MEDIA_KINDS = ['audio', 'video'] as const;

type RoomCallbacks = Pick<RoomJoinOptions, 'onStatus' | 'onRemoteStream'>;

function describe(description: RTCSessionDescriptionInit, type: SessionDescription['type']): SessionDescription {
  return { type, sdp: description.sdp ?? '' };
}

/**
 * The session id of an SDP's origin line: it stays the same over every offer of one peer
 * connection, so it tells a renegotiation from a connection the other side made afresh.
 */
export function sdpSessionId(sdp: string): string | null {
  return /^o=\S+ (\d+) /m.exec(sdp)?.[1] ?? null;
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
  /** The stream the connection's first tracks were sent with; later kinds join it at the far side. */
  private sentStream: MediaStream | null = null;
  private roomId = '';
  // Renegotiation ("perfect negotiation"): the answering side is the polite one and gives way when
  // both sides offer at once; the offering side ignores a colliding offer and keeps its own.
  private polite = false;
  private makingOffer = false;
  private offerWanted = false;
  private remoteSession: string | null = null;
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
    this.openSocket(url, signalProtocols(options.accessToken));
  }

  /**
   * Makes the stream the one offered to the peer. On a running connection a kind already sent is
   * swapped in place; a kind not sent yet is added and offered anew, since the peer never receives
   * a track that was not negotiated.
   */
  replaceStream(stream: MediaStream | null): void {
    this.localStream = stream;
    const pc = this.pc;
    if (!pc || !stream) return;
    const senders = pc.getSenders();
    let added = false;
    for (const track of stream.getTracks()) {
      const sender = senders.find((candidate) => candidate.track?.kind === track.kind);
      if (sender) ignoreFailure(() => sender.replaceTrack(track));
      else {
        this.sentStream ??= stream;
        const sentWith = this.sentStream;
        ignoreFailure(() => pc.addTrack(track, sentWith));
        added = true;
      }
    }
    if (added) ignoreFailure(() => this.offer(pc));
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

  private openSocket(url: string, protocols: string[]): void {
    let ws: SignalSocket;
    try {
      const Socket = this.options.WebSocket ?? globalThis.WebSocket;
      ws = protocols.length ? new Socket(url, protocols) : new Socket(url);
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
        return this.receiveOffer(signal.sdp);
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
    const pc = this.openPeer(false);
    // Offer to receive both kinds even when sending neither, so the peer can answer with its own.
    const sending = new Set((this.localStream?.getTracks() ?? []).map((track) => track.kind));
    for (const kind of MEDIA_KINDS) if (!sending.has(kind)) pc.addTransceiver(kind, { direction: 'recvonly' });
    await this.offer(pc);
  }

  /** Sends an offer on this connection, or once it is stable again when another exchange is under way. */
  private async offer(pc: PeerConnection): Promise<void> {
    if (this.pc !== pc) return;
    if (this.makingOffer || pc.signalingState !== 'stable') {
      this.offerWanted = true;
      return;
    }
    this.offerWanted = false;
    this.makingOffer = true;
    try {
      const offer = await pc.createOffer();
      // An offer of the peer's that arrived meanwhile goes first; ours follows once it is answered.
      if (pc.signalingState !== 'stable') throw new Error('offer overtaken');
      await pc.setLocalDescription(offer);
      if (this.pc === pc) this.send({ type: 'offer', roomId: this.roomId, sdp: describe(offer, 'offer') });
    } catch (error) {
      if (this.pc === pc) this.offerWanted = true;
      throw error;
    } finally {
      if (this.pc === pc) this.makingOffer = false;
    }
  }

  private receiveOffer(offer: SessionDescription): Promise<void> {
    const pc = this.pc;
    const session = sdpSessionId(offer.sdp);
    if (pc && session !== null && session === this.remoteSession) return this.renegotiated(pc, offer);
    return this.sendAnswer(offer);
  }

  private async sendAnswer(offer: SessionDescription): Promise<void> {
    // The remote description is applied before the first await, so candidates that arrive right
    // behind the offer find this connection and queue behind it.
    const pc = this.openPeer(true);
    this.remoteSession = sdpSessionId(offer.sdp);
    await pc.setRemoteDescription(offer);
    await this.answer(pc);
  }

  /** A new offer on the running connection: the peer added a kind of media. */
  private async renegotiated(pc: PeerConnection, offer: SessionDescription): Promise<void> {
    const collision = this.makingOffer || pc.signalingState !== 'stable';
    if (collision && !this.polite) return;
    if (pc.signalingState === 'have-local-offer') {
      await pc.setLocalDescription({ type: 'rollback' });
      this.offerWanted = true;
    }
    await pc.setRemoteDescription(offer);
    await this.answer(pc);
  }

  private async answer(pc: PeerConnection): Promise<void> {
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    if (this.pc !== pc) return;
    this.send({ type: 'answer', roomId: this.roomId, sdp: describe(answer, 'answer') });
    if (this.offerWanted) await this.offer(pc);
  }

  private async applyAnswer(answer: SessionDescription): Promise<void> {
    const pc = this.pc;
    // Only an offer of ours can be answered; anything else would be refused by the connection anyway.
    if (!pc || pc.signalingState !== 'have-local-offer') return;
    await pc.setRemoteDescription(answer);
    if (this.pc !== pc) return;
    this.remoteSession = sdpSessionId(answer.sdp);
    this.report('connected', 'Peer connected');
    if (this.offerWanted) await this.offer(pc);
  }

  private peerLeft(): void {
    this.callbacks?.onRemoteStream(null);
    this.report('waiting', 'Peer left room');
    this.closePeer();
  }

  private openPeer(polite: boolean): PeerConnection {
    this.closePeer();
    const Peer = this.options.RTCPeerConnection ?? globalThis.RTCPeerConnection;
    const pc = new Peer({ iceServers: [...this.iceServers] });
    this.pc = pc;
    this.polite = polite;
    const stream = this.localStream;
    this.sentStream = stream && stream.getTracks().length > 0 ? stream : null;
    if (stream) for (const track of stream.getTracks()) pc.addTrack(track, stream);
    pc.onicecandidate = (event) => {
      if (this.pc !== pc || !event.candidate) return;
      this.send({ type: 'ice', roomId: this.roomId, candidate: candidateToJson(event.candidate) });
    };
    let remoteVideo: RemoteVideo = 'none';
    let iceError: string | null = null;
    const follow = () => {
      const status = this.pc === pc ? peerMediaStatus({ connection: pc.connectionState, remoteVideo, iceError }) : null;
      if (status) this.report(...status);
    };
    pc.ontrack = (event) => {
      const remote = event.streams[0];
      if (this.pc !== pc || !remote) return;
      this.callbacks?.onRemoteStream(remote);
      const track = event.track as MediaStreamTrack | undefined;
      if (track?.kind === 'video') {
        // A partner who stops going live stops sending: the track goes quiet while the link stays.
        const set = (state: RemoteVideo) => () => {
          remoteVideo = state;
          follow();
        };
        track.addEventListener('mute', set('stopped'));
        track.addEventListener('unmute', set('live'));
        track.addEventListener('ended', set('stopped'));
        remoteVideo = track.muted ? 'stopped' : 'live';
      } else if (!track) remoteVideo = 'live';
      follow();
    };
    pc.onicecandidateerror = (event) => {
      if (event.errorText) iceError = `${event.errorText.replace(/\.$/, '')}, ICE error ${event.errorCode}`;
    };
    // No renegotiation on failure: the backend's next message (a rejoin, an offer) restarts things.
    pc.onconnectionstatechange = follow;
    return pc;
  }

  private closePeer(): void {
    const pc = this.pc;
    this.pc = null;
    this.sentStream = null;
    this.makingOffer = false;
    this.offerWanted = false;
    this.remoteSession = null;
    if (pc) ignoreFailure(() => pc.close());
  }
}
