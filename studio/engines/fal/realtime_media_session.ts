// fal's realtime media session, which fal's published client does not include: one WebRTC peer
// connection to a realtime endpoint that sends the local tracks, receives the generated media and
// carries JSON control messages on a data channel. The offer and answer go through fal's client (so
// through the studio backend's fal proxy); ICE candidates travel inside them (gathering completes
// before the offer is sent), so signalling is one request.

export type RealtimeSessionState = 'opening' | 'live' | 'failed' | 'closed';

/** Sends the offer to the endpoint and resolves with its answer. */
export type SessionSignalling = (
  endpointId: string,
  offer: RTCSessionDescriptionInit,
) => Promise<RTCSessionDescriptionInit>;

/** What the session uses of an RTCPeerConnection. */
export interface MediaPeerConnection {
  readonly connectionState: RTCPeerConnectionState;
  readonly iceGatheringState: RTCIceGatheringState;
  readonly localDescription: RTCSessionDescriptionInit | null;
  addTransceiver(trackOrKind: MediaStreamTrack | string, init?: RTCRtpTransceiverInit): unknown;
  createDataChannel(label: string, init?: RTCDataChannelInit): SessionDataChannel;
  createOffer(): Promise<RTCSessionDescriptionInit>;
  setLocalDescription(description: RTCSessionDescriptionInit): Promise<void>;
  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void>;
  close(): void;
  ontrack: ((event: RTCTrackEvent) => void) | null;
  onconnectionstatechange: ((event: Event) => void) | null;
  onicegatheringstatechange: ((event: Event) => void) | null;
}

export interface SessionDataChannel {
  readonly readyState: RTCDataChannelState;
  send(data: string): void;
  close(): void;
  onopen: ((event: Event) => void) | null;
  onclose: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
}

export interface RealtimeMediaSessionOptions {
  /** The kinds of media to receive; a local track of such a kind shares its transceiver. */
  receive: ('video' | 'audio')[];
  localStream: MediaStream;
  /** The limit for the offer and answer exchange and the connection that follows, in ms. */
  negotiationTimeoutMs: number;
  onMedia(stream: MediaStream): void;
  onData(text: string): void;
  /** Each change after the initial "opening"; after "failed" no "closed" follows. */
  onState(state: RealtimeSessionState): void;
  /** At most once, after the state "failed". */
  onError(error: unknown): void;
  RTCPeerConnection?: new (configuration: RTCConfiguration) => MediaPeerConnection;
  iceServers?: RTCIceServer[];
  setTimeout?: (callback: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export interface RealtimeMediaSession {
  /** Resolves when the session is live; rejects when it fails or closes first. */
  readonly ready: Promise<void>;
  /** Sends an object as JSON text; messages sent before the session is live wait for it. */
  send(message: object): void;
  /** Ends the session; reports "closed" through the state callback before it returns. */
  close(): Promise<void>;
}

export const DATA_CHANNEL_LABEL = 'fal';
/** The longest wait for ICE gathering before the offer goes (as the GPU worker's WebRTC path does). */
export const GATHER_LIMIT_MS = 1500;

export function openRealtimeMediaSession(
  signalling: SessionSignalling,
  endpointId: string,
  options: RealtimeMediaSessionOptions,
): RealtimeMediaSession {
  const PeerConnection = options.RTCPeerConnection ?? globalThis.RTCPeerConnection;
  const setTimer = options.setTimeout ?? ((callback, ms) => globalThis.setTimeout(callback, ms));
  const clearTimer = options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number));

  let state: RealtimeSessionState = 'opening';
  const queued: string[] = [];
  let markReady!: () => void;
  let refuse!: (error: Error) => void;
  const ready = new Promise<void>((resolve, reject) => {
    markReady = resolve;
    refuse = reject;
  });
  // The caller may never wait for `ready` (a session closed at once); its refusal must not go unhandled.
  ready.catch(() => {});

  const pc = new PeerConnection({ iceServers: options.iceServers ?? [] });
  const channel = pc.createDataChannel(DATA_CHANNEL_LABEL, { ordered: true });
  const timeout = setTimer(
    () => fail(new Error(`Realtime session negotiation timed out after ${options.negotiationTimeoutMs} ms.`)),
    options.negotiationTimeoutMs,
  );

  const terminal = () => state === 'failed' || state === 'closed';
  function release(): void {
    clearTimer(timeout);
    channel.onopen = channel.onclose = channel.onmessage = null;
    pc.ontrack = pc.onconnectionstatechange = pc.onicegatheringstatechange = null;
    try {
      channel.close();
    } catch {
      // Already closed.
    }
    pc.close();
  }
  function fail(error: Error): void {
    if (terminal()) return;
    state = 'failed';
    release();
    options.onState('failed');
    refuse(error);
    options.onError(error);
  }
  function close(): void {
    if (terminal()) return;
    state = 'closed';
    release();
    options.onState('closed');
    refuse(new Error('Realtime session closed before it went live.'));
  }

  channel.onopen = () => {
    if (terminal()) return;
    clearTimer(timeout);
    state = 'live';
    for (const text of queued.splice(0)) channel.send(text);
    options.onState('live');
    markReady();
  };
  // The endpoint closing the channel ends the session.
  channel.onclose = () => close();
  channel.onmessage = (event) => {
    if (typeof event.data === 'string') options.onData(event.data);
  };
  pc.ontrack = (event) => options.onMedia(event.streams[0] ?? new MediaStream([event.track]));
  pc.onconnectionstatechange = () => {
    if (pc.connectionState === 'failed') fail(new Error('Realtime media connection failed.'));
  };

  const local = options.localStream;
  for (const kind of options.receive) {
    const tracks = kind === 'video' ? local.getVideoTracks() : local.getAudioTracks();
    if (tracks.length === 0) pc.addTransceiver(kind, { direction: 'recvonly' });
    for (const track of tracks) pc.addTransceiver(track, { direction: 'sendrecv', streams: [local] });
  }

  // Gathering waits for every ICE server; one that cannot be reached would hold the offer back until
  // the negotiation limit. The offer goes with what was gathered after GATHER_LIMIT_MS.
  const gathered = () =>
    new Promise<void>((resolve) => {
      if (pc.iceGatheringState === 'complete') return resolve();
      const limit = setTimer(done, GATHER_LIMIT_MS);
      function done(): void {
        clearTimer(limit);
        pc.onicegatheringstatechange = null;
        resolve();
      }
      pc.onicegatheringstatechange = () => {
        if (pc.iceGatheringState === 'complete') done();
      };
    });

  void (async () => {
    try {
      await pc.setLocalDescription(await pc.createOffer());
      await gathered();
      if (terminal()) return;
      const answer = await signalling(endpointId, pc.localDescription ?? { type: 'offer' });
      if (terminal()) return;
      if (answer?.type !== 'answer' || typeof answer.sdp !== 'string')
        throw new Error('The realtime endpoint sent no answer.');
      await pc.setRemoteDescription(answer);
    } catch (error) {
      fail(error instanceof Error ? error : new Error(String(error)));
    }
  })();

  return {
    ready,
    send(message) {
      if (terminal()) return;
      const text = JSON.stringify(message);
      if (state === 'live' && channel.readyState === 'open') channel.send(text);
      else queued.push(text);
    },
    close() {
      close();
      return Promise.resolve();
    },
  };
}
