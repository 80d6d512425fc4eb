import { describe, expect, it } from 'vitest';
import { FakeClock, cameraStream, settle } from './fal_fakes';
import {
  openRealtimeMediaSession,
  type MediaPeerConnection,
  type RealtimeSessionState,
  type SessionDataChannel,
} from './realtime_media_session';

class FakeChannel implements SessionDataChannel {
  readyState: RTCDataChannelState = 'connecting';
  sent: string[] = [];
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  send = (data: string) => void this.sent.push(data);
  close = () => void (this.readyState = 'closed');
  open() {
    this.readyState = 'open';
    this.onopen?.(new Event('open'));
  }
}

class FakePeer implements MediaPeerConnection {
  static last: FakePeer;
  connectionState: RTCPeerConnectionState = 'new';
  iceGatheringState: RTCIceGatheringState = 'new';
  localDescription: RTCSessionDescriptionInit | null = null;
  remote: RTCSessionDescriptionInit | null = null;
  transceivers: [string, RTCRtpTransceiverInit | undefined][] = [];
  channel = new FakeChannel();
  closed = false;
  ontrack: ((event: RTCTrackEvent) => void) | null = null;
  onconnectionstatechange: ((event: Event) => void) | null = null;
  onicegatheringstatechange: ((event: Event) => void) | null = null;
  constructor(readonly configuration: RTCConfiguration) {
    FakePeer.last = this;
  }
  addTransceiver(trackOrKind: MediaStreamTrack | string, init?: RTCRtpTransceiverInit) {
    this.transceivers.push([typeof trackOrKind === 'string' ? trackOrKind : `track:${trackOrKind.kind}`, init]);
  }
  createDataChannel = () => this.channel;
  createOffer = async () => ({ type: 'offer' as const, sdp: 'v=0 offer' });
  setLocalDescription = async (description: RTCSessionDescriptionInit) => {
    this.localDescription = description;
    this.iceGatheringState = 'gathering';
  };
  setRemoteDescription = async (description: RTCSessionDescriptionInit) => void (this.remote = description);
  close = () => void (this.closed = true);
  finishGathering() {
    this.iceGatheringState = 'complete';
    this.onicegatheringstatechange?.(new Event('icegatheringstatechange'));
  }
}

function open(answer: () => Promise<RTCSessionDescriptionInit> = async () => ({ type: 'answer', sdp: 'v=0 answer' })) {
  const clock = new FakeClock();
  const states: RealtimeSessionState[] = [];
  const errors: unknown[] = [];
  const data: string[] = [];
  const offers: [string, RTCSessionDescriptionInit][] = [];
  const stream = cameraStream();
  const session = openRealtimeMediaSession(
    (endpoint, offer) => {
      offers.push([endpoint, offer]);
      return answer();
    },
    'vast/eden-live-14b-video',
    {
      receive: ['video'],
      localStream: {
        getVideoTracks: () => stream.getVideoTracks(),
        getAudioTracks: () => [],
      } as unknown as MediaStream,
      negotiationTimeoutMs: 30000,
      onMedia: () => {},
      onData: (text) => data.push(text),
      onState: (state) => states.push(state),
      onError: (error) => errors.push(error),
      RTCPeerConnection: FakePeer,
      setTimeout: clock.setTimeout,
      clearTimeout: clock.clearTimeout,
    },
  );
  let outcome = 'pending';
  session.ready.then(
    () => (outcome = 'live'),
    (error: Error) => (outcome = error.message),
  );
  return { session, peer: FakePeer.last, clock, states, errors, data, offers, outcome: () => outcome };
}

describe('openRealtimeMediaSession', () => {
  it('offers once gathering completes, goes live when the channel opens and then sends what waited', async () => {
    const s = open();
    expect(s.peer.configuration).toEqual({ iceServers: [] });
    expect(s.peer.transceivers).toEqual([['track:video', { direction: 'sendrecv', streams: [expect.anything()] }]]);
    s.session.send({ type: 'configure' });
    await settle();
    expect(s.offers).toEqual([]);
    s.peer.finishGathering();
    await settle();
    expect(s.offers).toEqual([['vast/eden-live-14b-video', { type: 'offer', sdp: 'v=0 offer' }]]);
    expect(s.peer.remote).toEqual({ type: 'answer', sdp: 'v=0 answer' });
    expect(s.peer.channel.sent).toEqual([]);
    s.peer.channel.open();
    await settle();
    expect([s.outcome(), s.states, s.peer.channel.sent]).toEqual(['live', ['live'], ['{"type":"configure"}']]);
    s.peer.channel.onmessage?.(new MessageEvent('message', { data: '{"type":"stats"}' }));
    expect(s.data).toEqual(['{"type":"stats"}']);
  });

  it('offers what was gathered after 1500 ms when gathering does not finish, and a refusal then fails at once', async () => {
    const s = open(() => Promise.reject(new Error('fal proxy: the vendor cannot be reached')));
    await settle();
    await s.clock.advance(1499);
    expect(s.offers).toEqual([]);
    await s.clock.advance(1);
    expect(s.offers).toEqual([['vast/eden-live-14b-video', { type: 'offer', sdp: 'v=0 offer' }]]);
    await settle();
    expect([s.states, s.outcome(), s.clock.timers.size]).toEqual([
      ['failed'],
      'fal proxy: the vendor cannot be reached',
      0,
    ]);
  });

  it('fails at the negotiation limit: "failed", then the error, and never "closed"', async () => {
    const s = open(() => new Promise(() => {}));
    await settle();
    s.peer.finishGathering();
    await s.clock.advance(30000);
    await s.session.close();
    expect(s.states).toEqual(['failed']);
    expect(s.errors).toEqual([new Error('Realtime session negotiation timed out after 30000 ms.')]);
    expect([s.outcome(), s.peer.closed]).toEqual(['Realtime session negotiation timed out after 30000 ms.', true]);
  });

  it.each([
    ['a refused offer', () => Promise.reject(new Error('Unauthorized')), 'Unauthorized'],
    ['a reply without an answer', async () => ({ type: 'offer' as const }), 'The realtime endpoint sent no answer.'],
  ])('fails on %s', async (_case, answer, message) => {
    const s = open(answer);
    await settle();
    s.peer.finishGathering();
    await settle();
    expect([s.states, s.outcome(), s.clock.timers.size]).toEqual([['failed'], message, 0]);
  });

  it('closes before going live: "closed", the ready promise refused, nothing sent', async () => {
    const s = open();
    await s.session.close();
    s.session.send({ type: 'stop' });
    s.peer.finishGathering();
    await settle();
    expect([s.states, s.outcome(), s.offers, s.peer.closed, s.clock.timers.size]).toEqual([
      ['closed'],
      'Realtime session closed before it went live.',
      [],
      true,
      0,
    ]);
  });

  it('reports "closed" when the endpoint closes the channel, and "failed" when the connection fails', async () => {
    const s = open();
    await settle();
    s.peer.finishGathering();
    await settle();
    s.peer.channel.open();
    s.peer.channel.onclose?.(new Event('close'));
    expect(s.states).toEqual(['live', 'closed']);
    const t = open();
    await settle();
    t.peer.finishGathering();
    await settle();
    t.peer.channel.open();
    t.peer.connectionState = 'failed';
    t.peer.onconnectionstatechange?.(new Event('connectionstatechange'));
    expect(t.states).toEqual(['live', 'failed']);
    expect(t.errors).toEqual([new Error('Realtime media connection failed.')]);
  });
});
