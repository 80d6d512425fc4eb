// A stand-in for the user's GPU worker on loopback, speaking its interface: health, set-mode,
// set-avatar, offer, reset-lock, disconnect and the "/ws/stream" fast path, where each WebP frame
// is answered with a WebP frame (the frame itself, or a picture the test chose). The media side of
// a WebRTC session is played by whatever `answerOffer` does (a second page of the browser).

import type { WebSocket } from 'ws';
import { multipartFile, startStandIn, type StandIn, type StandInTls } from './http_stand_in';
import { webpSize } from './picture_bytes';

export interface GpuWorkerOptions {
  gpu?: string;
  wsFastPath?: boolean;
  /**
   * Also plays the studio backend: "/api/session" offers `personalive` and "/api/personalive/session"
   * names this worker (for the desktop host, where requests cannot be answered inside the test).
   */
  backend?: boolean;
  /** Answers an offer's SDP; without it every offer is refused with 500 and no detail. */
  answerOffer?: (sdp: string) => Promise<string>;
  /** Serves over https under a name of the test's own (see private_names.ts). */
  tls?: StandInTls;
}

export interface GpuWorker extends StandIn {
  /** Texts and frame sizes received on the fast path, in order. */
  socketLog: (string | { width: number; height: number })[];
  /** Frames that were not WebP. */
  counts: { rejectedFrames: number };
  /** Holds answers back (they are queued) until `release`. */
  hold(): void;
  release(): void;
  /** Sends a text message on every open fast-path socket. */
  sendText(text: string): void;
  /** Answers every later frame with this picture instead of the frame itself. */
  replyWith(picture: Buffer | null): void;
  /** Refuses later calls to a route ("set-mode", "set-avatar") with 409 and this detail; null accepts again. */
  refuse(route: 'set-mode' | 'set-avatar', detail: string | null): void;
  /** Fast-path sockets still open. */
  openSockets(): number;
  /** Closes every fast-path socket from the worker's side. */
  dropSockets(): void;
  modes: string[];
  avatars: { fileName: string; bytes: number }[];
  dropped: string[];
}

const MODES = ['liveportrait', 'faceswap_hd'];

export async function startGpuWorker(options: GpuWorkerOptions = {}): Promise<GpuWorker> {
  const sockets = new Set<WebSocket>();
  const queued: [WebSocket, Buffer][] = [];
  let holding = false;
  let reply: Buffer | null = null;
  const refusals = new Map<string, string>();
  const state = {
    socketLog: [] as GpuWorker['socketLog'],
    counts: { rejectedFrames: 0 },
    modes: [] as string[],
    avatars: [] as GpuWorker['avatars'],
    dropped: [] as string[],
  };

  const standIn = await startStandIn(
    async (request) => {
      const { method, path } = request;
      if (options.backend && method === 'GET' && path === '/api/session') {
        return { status: 200, json: { accessToken: 'tok-stand-in', providers: { personalive: true } } };
      }
      if (options.backend && method === 'GET' && path === '/api/personalive/session') {
        return { status: 200, json: { baseUrl: standIn.url } };
      }
      if (method === 'GET' && path === '/health') {
        return { status: 200, json: { gpu: options.gpu ?? 'Stand-in GPU', wsFastPath: options.wsFastPath ?? false } };
      }
      const refusal = refusals.get(path.replace('/api/', ''));
      if (method === 'POST' && refusal) return { status: 409, json: { detail: refusal } };
      if (method === 'POST' && path === '/api/set-mode') {
        const mode = (JSON.parse(request.body.toString() || '{}') as { mode?: string }).mode ?? '';
        if (!MODES.includes(mode)) return { status: 400, json: { detail: `Unknown mode ${mode}` } };
        state.modes.push(mode);
        return { status: 200, json: { mode } };
      }
      if (method === 'POST' && path === '/api/set-avatar') {
        const file = multipartFile(request, 'image');
        if (!file || file.bytes.length === 0) return { status: 422, json: { detail: 'Field "image" is required' } };
        state.avatars.push({ fileName: file.fileName, bytes: file.bytes.length });
        return { status: 200, json: { ok: true } };
      }
      if (method === 'POST' && path === '/api/offer') {
        const offer = JSON.parse(request.body.toString() || '{}') as { sdp?: string; type?: string };
        if (!options.answerOffer || offer.type !== 'offer' || !offer.sdp) return { status: 500, text: '' };
        const sdp = await options.answerOffer(offer.sdp);
        return {
          status: 200,
          json: { sdp, type: 'answer', sessionId: 'session-1', gpu: `${options.gpu ?? 'Stand-in GPU'} (WebRTC)` },
        };
      }
      if (method === 'POST' && path === '/api/reset-lock') return { status: 200, json: {} };
      if (method === 'POST' && path.startsWith('/api/disconnect/')) {
        state.dropped.push(decodeURIComponent(path.slice('/api/disconnect/'.length)));
        return { status: 200, json: {} };
      }
      return { status: 404, json: { detail: 'Not found' } };
    },
    (path) => path === '/ws/stream',
    (ws) => {
      sockets.add(ws);
      ws.on('close', () => sockets.delete(ws));
      ws.on('message', (data, isBinary) => {
        if (!isBinary) {
          state.socketLog.push(data.toString());
          return;
        }
        const frame = data as Buffer;
        const size = webpSize(frame);
        if (!size) {
          state.counts.rejectedFrames += 1;
          return;
        }
        state.socketLog.push(size);
        const answer = reply ?? frame;
        if (holding) queued.push([ws, answer]);
        else ws.send(answer, { binary: true });
      });
    },
    options.tls,
  );

  return Object.assign(standIn, state, {
    hold: () => void (holding = true),
    release: () => {
      holding = false;
      for (const [ws, frame] of queued.splice(0)) ws.send(frame, { binary: true });
    },
    sendText: (text: string) => sockets.forEach((ws) => ws.send(text)),
    replyWith: (picture: Buffer | null) => void (reply = picture),
    refuse: (route: 'set-mode' | 'set-avatar', detail: string | null) => {
      if (detail === null) refusals.delete(route);
      else refusals.set(route, detail);
    },
    openSockets: () => sockets.size,
    dropSockets: () => sockets.forEach((ws) => ws.close(1011, 'worker restarting')),
  });
}
