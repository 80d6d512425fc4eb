// Decart's realtime service as the browser test answers it: the control socket (join, room info,
// prompt and image acknowledgements) and the LiveKit room its media runs in, reduced to what one
// session needs (the join, the publisher's offers and tracks, and one generated track sent down).
// The LiveKit server's media side is a second page of the same browser.

import { gunzipSync } from 'node:zlib';
import {
  JoinRequest,
  JoinResponse,
  MediaSectionsRequirement,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  Room,
  ServerInfo,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  TrackInfo,
  TrackPublishedResponse,
  TrackSource,
  TrackType,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from '@livekit/protocol';
import type { Browser, Page, WebSocketRoute } from '@playwright/test';

const LIVEKIT_URL = 'wss://livekit.stand-in.test';
const INFERENCE = { sid: 'PA_inference', identity: 'inference-server-1', track: 'TR_generated' };

/** The media end of the room: one peer connection that answers the studio and sends a blue picture. */
class RoomMedia {
  private constructor(readonly page: Page) {}

  static async open(browser: Browser): Promise<RoomMedia> {
    const page = await browser.newPage();
    await page.route('http://127.0.0.1:4173/livekit-media.html', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>room media</title>' }),
    );
    await page.goto('http://127.0.0.1:4173/livekit-media.html');
    await page.evaluate(() => {
      const peer = new RTCPeerConnection({ iceServers: [] });
      const canvas = document.createElement('canvas');
      canvas.width = 1280;
      canvas.height = 720;
      const context = canvas.getContext('2d')!;
      setInterval(() => {
        context.fillStyle = '#1040e0';
        context.fillRect(0, 0, 1280, 720);
        context.fillStyle = '#fff';
        context.fillText(String(performance.now()), 20, 20);
      }, 33);
      const picture = canvas.captureStream(30).getVideoTracks()[0];
      picture.contentHint = 'detail';
      const received: HTMLVideoElement[] = [];
      peer.ontrack = (event) => {
        if (event.track.kind !== 'video') return;
        const video = document.createElement('video');
        video.muted = true;
        video.srcObject = new MediaStream([event.track]);
        void video.play();
        received.push(video);
      };
      const gathered = () =>
        peer.iceGatheringState === 'complete'
          ? Promise.resolve()
          : new Promise<void>((resolve) =>
              peer.addEventListener(
                'icegatheringstatechange',
                () => peer.iceGatheringState === 'complete' && resolve(),
              ),
            );
      Object.assign(window, {
        media: {
          /**
           * Answers an offer. With `generated` ids, the first video section the studio offers to
           * receive carries the generated picture, named by those ids; returns that section's mid.
           */
          async answer(sdp: string, generated: { streamId: string; trackId: string } | null) {
            await peer.setRemoteDescription({ type: 'offer', sdp });
            let mid: string | null = null;
            const stream = new MediaStream([picture]);
            if (generated) {
              const receiving = sdp
                .split(/\r?\nm=/)
                .slice(1)
                .filter((section) => section.startsWith('video') && /\r?\na=recvonly/.test(section))
                .map((section) => /\r?\na=mid:(\S+)/.exec(section)?.[1]);
              const transceiver = peer.getTransceivers().find((t) => t.mid !== null && receiving.includes(t.mid));
              if (transceiver) {
                await transceiver.sender.replaceTrack(picture);
                transceiver.sender.setStreams(stream);
                transceiver.direction = 'sendonly';
                mid = transceiver.mid;
              }
            }
            await peer.setLocalDescription(await peer.createAnswer());
            await gathered();
            let answer = peer.localDescription!.sdp;
            if (mid && generated) {
              answer = answer.split(stream.id).join(generated.streamId).split(picture.id).join(generated.trackId);
            }
            return { sdp: answer, mid };
          },
          async accept(sdp: string) {
            await peer.setRemoteDescription({ type: 'answer', sdp });
          },
          async addCandidate(candidate: RTCIceCandidateInit) {
            await peer.addIceCandidate(candidate).catch(() => {});
          },
          receivedWidth: () => Math.max(0, ...received.map((video) => video.videoWidth)),
        },
      });
    });
    return new RoomMedia(page);
  }

  call<T>(method: string, ...args: unknown[]): Promise<T> {
    return this.page.evaluate(
      ([name, values]) =>
        (window as unknown as { media: Record<string, (...a: unknown[]) => T> }).media[name](...values),
      [method, args] as const,
    );
  }
}

export class DecartStandIn {
  /** Every message of the control socket, in order. */
  readonly control: Record<string, unknown>[] = [];
  /** The cases of the LiveKit signal requests, in order. */
  readonly signals: string[] = [];
  controlUrl = '';
  private media!: RoomMedia;

  async install(page: Page, browser: Browser): Promise<void> {
    this.media = await RoomMedia.open(browser);
    await page.routeWebSocket(/^wss:\/\/api3\.decart\.ai\//, (socket) => this.controlSocket(socket));
    await page.routeWebSocket(/^wss:\/\/livekit\.stand-in\.test\//, (socket) => this.roomSocket(socket));
  }

  receivedWidth(): Promise<number> {
    return this.media.call<number>('receivedWidth');
  }

  close(): Promise<void> {
    return this.media.page.close();
  }

  private controlSocket(socket: WebSocketRoute): void {
    this.controlUrl = socket.url();
    socket.onMessage((text) => {
      const message = JSON.parse(String(text)) as Record<string, unknown>;
      this.control.push(message);
      const reply = (value: object) => socket.send(JSON.stringify(value));
      if (message.type === 'livekit_join') {
        reply({
          type: 'livekit_room_info',
          livekit_url: LIVEKIT_URL,
          token: 'lk-token',
          room_name: 'room-1',
          session_id: 'session-1',
        });
      } else if (message.type === 'set_image') {
        reply({ type: 'set_image_ack', success: true });
      } else if (message.type === 'prompt') {
        reply({ type: 'prompt_ack', prompt: message.prompt, success: true });
      }
    });
  }

  private roomSocket(socket: WebSocketRoute): void {
    const send = (message: SignalResponse['message']) =>
      socket.send(Buffer.from(new SignalResponse({ message }).toBinary()));
    send({
      case: 'join',
      value: new JoinResponse({
        room: new Room({ sid: 'RM_1', name: 'room-1' }),
        participant: new ParticipantInfo({
          sid: 'PA_studio',
          identity: 'studio',
          state: ParticipantInfo_State.ACTIVE,
          permission: new ParticipantPermission({ canPublish: true, canSubscribe: true, canPublishData: true }),
        }),
        otherParticipants: [
          new ParticipantInfo({
            sid: INFERENCE.sid,
            identity: INFERENCE.identity,
            state: ParticipantInfo_State.ACTIVE,
            tracks: [
              new TrackInfo({
                sid: INFERENCE.track,
                type: TrackType.VIDEO,
                source: TrackSource.CAMERA,
                width: 1280,
                height: 720,
              }),
            ],
          }),
        ],
        serverVersion: '1.9.0',
        serverInfo: new ServerInfo({ version: '1.9.0', protocol: 16 }),
        subscriberPrimary: false,
        pingTimeout: 0,
        pingInterval: 0,
      }),
    });
    let published = 0;
    let generatedMid: string | null = null;
    let quiet: ReturnType<typeof setTimeout> | undefined;
    // Requests are handled one at a time, in order, as a signalling server would.
    let queue = Promise.resolve();
    // One peer connection carries both ways: the studio is asked for a section to receive the
    // inference participant's track, and the answer to its next offer fills it.
    const askForSection = () => {
      if (generatedMid === null) {
        send({ case: 'mediaSectionsRequirement', value: new MediaSectionsRequirement({ numAudios: 0, numVideos: 1 }) });
      }
    };
    // The client sends its first publisher offer inside the join request of the socket's address.
    const wrapped = WrappedJoinRequest.fromBinary(
      Buffer.from(new URL(socket.url()).searchParams.get('join_request') ?? '', 'base64url'),
    );
    const joinBytes =
      wrapped.compression === WrappedJoinRequest_Compression.GZIP
        ? gunzipSync(wrapped.joinRequest)
        : wrapped.joinRequest;
    const firstOffer = JoinRequest.fromBinary(new Uint8Array(joinBytes)).publisherOffer;
    if (firstOffer) {
      queue = queue.then(() =>
        handle(Buffer.from(new SignalRequest({ message: { case: 'offer', value: firstOffer } }).toBinary())),
      );
    }
    socket.onMessage((data) => {
      queue = queue
        .then(() => handle(data as Buffer))
        .catch((error: unknown) => console.error('livekit stand-in:', error));
    });
    const handle = async (data: Buffer) => {
      const request = SignalRequest.fromBinary(new Uint8Array(data));
      const { message } = request;
      this.signals.push(message.case ?? 'none');
      if (message.case === 'offer') {
        const answer = await this.media.call<{ sdp: string; mid: string | null }>(
          'answer',
          message.value.sdp,
          generatedMid === null && published > 0
            ? { streamId: `${INFERENCE.sid}|${INFERENCE.track}`, trackId: INFERENCE.track }
            : null,
        );
        generatedMid ??= answer.mid;
        const midToTrackId = generatedMid ? { [generatedMid]: INFERENCE.track } : {};
        send({
          case: 'answer',
          value: new SessionDescription({ type: 'answer', sdp: answer.sdp, id: message.value.id, midToTrackId }),
        });
        // Once the studio's tracks are published and its offers have settled, ask for the receiving section.
        clearTimeout(quiet);
        if (published > 0) quiet = setTimeout(askForSection, 800);
      } else if (message.case === 'answer') {
        await this.media.call('accept', message.value.sdp);
      } else if (message.case === 'trickle') {
        await this.media.call('addCandidate', JSON.parse(message.value.candidateInit));
      } else if (message.case === 'addTrack') {
        published += 1;
        const { cid, name, type, source, width, height } = message.value;
        send({
          case: 'trackPublished',
          value: new TrackPublishedResponse({
            cid,
            track: new TrackInfo({ sid: `TR_studio${published}`, name, type, source, width, height }),
          }),
        });
      }
    };
  }
}
