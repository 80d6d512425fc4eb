// Stand-ins for the cloud side of a live session, answered inside the browser test: the studio
// backend's session, token and fal endpoints (page.route), fal's realtime socket
// (page.routeWebSocket), and the far end of a WebRTC session as a second page of the same browser.

import type { Browser, Page, Request, Route } from '@playwright/test';

export const BACKEND = 'http://127.0.0.1:8787';

/** Answers a backend path with CORS headers, preflights included; records every request. */
export async function answerBackend(
  page: Page,
  path: string,
  reply: (request: Request) => unknown,
): Promise<Request[]> {
  const seen: Request[] = [];
  await page.route(`${BACKEND}${path}`, async (route: Route, request: Request) => {
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
      'Access-Control-Allow-Headers': request.headers()['access-control-request-headers'] ?? '*',
      'Access-Control-Expose-Headers': '*',
    };
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
    seen.push(request);
    const body = await reply(request);
    const { status, json } =
      (body as { status?: number; json?: unknown })?.json !== undefined
        ? (body as { status?: number; json: unknown })
        : { status: 200, json: body };
    await route.fulfill({
      status: status ?? 200,
      headers: cors,
      contentType: 'application/json',
      body: JSON.stringify(json),
    });
  });
  return seen;
}

export function stubSession(page: Page, providers: Record<string, unknown>, accessToken = 'tok-cloud') {
  return answerBackend(page, '/api/session', () => ({ accessToken, providers }));
}

/** The remote end of a realtime media session: answers offers and records the data-channel messages. */
export class RemotePeer {
  private constructor(readonly page: Page) {}

  static async open(browser: Browser): Promise<RemotePeer> {
    const page = await browser.newPage();
    // Any page of a secure origin will do; this one is answered by the test itself.
    await page.route('http://127.0.0.1:4173/remote-peer.html', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>remote peer</title>' }),
    );
    await page.goto('http://127.0.0.1:4173/remote-peer.html');
    return new RemotePeer(page);
  }

  /** Answers an offer, sending back a solid green 832×480 picture on the offered video transceiver. */
  answer(offer: { type: string; sdp: string }): Promise<{ type: string; sdp: string }> {
    return this.page.evaluate(async (description) => {
      const peer = new RTCPeerConnection({ iceServers: [] });
      const canvas = document.createElement('canvas');
      canvas.width = 832;
      canvas.height = 480;
      const context = canvas.getContext('2d')!;
      const paint = () => {
        context.fillStyle = '#00c000';
        context.fillRect(0, 0, 832, 480);
        context.fillStyle = '#000';
        context.fillText(String(performance.now()), 10, 20);
      };
      paint();
      setInterval(paint, 33);
      const generated = canvas.captureStream(30).getVideoTracks()[0];
      const state: Record<string, unknown> = { messages: [], receivedVideo: 0 };
      (window as unknown as { remote: Record<string, unknown> }).remote = state;
      peer.ondatachannel = (event) => {
        event.channel.onmessage = (message) => (state.messages as unknown[]).push(JSON.parse(String(message.data)));
        state.channel = event.channel;
      };
      peer.ontrack = (event) => {
        const video = document.createElement('video');
        video.muted = true;
        video.srcObject = new MediaStream([event.track]);
        void video.play();
        const sample = () => {
          state.receivedVideo = video.videoWidth;
          requestAnimationFrame(sample);
        };
        sample();
      };
      await peer.setRemoteDescription(description as RTCSessionDescriptionInit);
      for (const transceiver of peer.getTransceivers()) {
        if (transceiver.receiver.track.kind !== 'video') continue;
        await transceiver.sender.replaceTrack(generated);
        transceiver.direction = 'sendrecv';
      }
      await peer.setLocalDescription(await peer.createAnswer());
      if (peer.iceGatheringState !== 'complete') {
        await new Promise<void>((resolve) =>
          peer.addEventListener('icegatheringstatechange', () => peer.iceGatheringState === 'complete' && resolve()),
        );
      }
      (window as unknown as { peers: RTCPeerConnection[] }).peers ??= [];
      (window as unknown as { peers: RTCPeerConnection[] }).peers.push(peer);
      return { type: 'answer', sdp: peer.localDescription!.sdp };
    }, offer);
  }

  messages(): Promise<Record<string, unknown>[]> {
    return this.page.evaluate(
      () => (window as unknown as { remote?: { messages: Record<string, unknown>[] } }).remote?.messages ?? [],
    );
  }

  /** The width of the camera copy the remote end receives (0 until frames arrive). */
  receivedWidth(): Promise<number> {
    return this.page.evaluate(() =>
      Number((window as unknown as { remote?: { receivedVideo: number } }).remote?.receivedVideo ?? 0),
    );
  }

  send(message: object): Promise<void> {
    return this.page.evaluate((text) => {
      (window as unknown as { remote: { channel: RTCDataChannel } }).remote.channel.send(text);
    }, JSON.stringify(message));
  }
}

/** Width and height of a JPEG from its first start-of-frame marker. */
export function jpegSize(bytes: Buffer): { width: number; height: number } | null {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xc3)
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    at += 2 + length;
  }
  return null;
}

/** The colour at a point of the stage's AI video, as the viewer sees the frame. */
export function stagePixel(page: Page, x: number, y: number): Promise<[number, number, number]> {
  return page.evaluate(
    ([px, py]) => {
      const video = document.querySelector<HTMLVideoElement>('video[data-stream="ai"]')!;
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const context = canvas.getContext('2d')!;
      context.drawImage(video, 0, 0);
      const [r, g, b] = context.getImageData(px, py, 1, 1).data;
      return [r, g, b] as [number, number, number];
    },
    [x, y],
  );
}
