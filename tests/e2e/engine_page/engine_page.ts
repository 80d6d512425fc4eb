// Drives the real engines from a browser test: each connect's reports are logged on the page, the
// latest remote stream plays in #output, and the answering side of a WebRTC session can be played
// by another page of the same browser (`answerOffer`).

import { FrameRelayEngine } from '../../../studio/engines/frame_relay/frame_relay_engine';
import { GpuServerEngine } from '../../../studio/engines/gpu_server/gpu_server_engine';
import { SimliAvatarEngine } from '../../../studio/engines/simli/simli_avatar_engine';
import type { SimliClientFactory } from '../../../studio/engines/simli/simli_client_port';
import { pageSimliClient, type PageSimliLog } from './page_simli_client';

interface LabLog {
  statuses: string[];
  errors: string[];
  telemetry: [number, number, string | undefined][];
  streams: number;
}

const output = document.getElementById('output') as HTMLVideoElement;
const log: LabLog = { statuses: [], errors: [], telemetry: [], streams: 0 };
let camera: MediaStream | null = null;

function callbacks() {
  return {
    onRemoteStream: (stream: MediaStream) => {
      log.streams += 1;
      output.srcObject = stream;
      output.play().catch(() => {});
    },
    onStatus: (status: string) => void log.statuses.push(status),
    onTelemetry: (fps: number, latency: number, resolution?: string) =>
      void log.telemetry.push([fps, latency, resolution]),
    onError: (message: string) => void log.errors.push(message),
  };
}

async function localStream(): Promise<MediaStream> {
  camera ??= await navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720 }, audio: true });
  return camera;
}

async function outcome<T>(action: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: string }> {
  try {
    return { ok: true, value: await action() };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}

const gpu = new GpuServerEngine({ iceServers: [] });
const relay = new FrameRelayEngine();
const simliLog: PageSimliLog = { chunks: [], clears: 0, listened: 0, stopped: 0 };
const fakeSimli: SimliClientFactory = pageSimliClient(simliLog);
const simliWithFake = new SimliAvatarEngine({ loadClient: async () => fakeSimli });
const simliReal = new SimliAvatarEngine();

let answerer: RTCPeerConnection | null = null;
const answererLog = { cameraWidth: 0 };

const lab = {
  log,
  simliLog,
  answererLog,
  gpu,
  relay,
  gpuConnect: async (vpsUrl: string, mode = '', avatar: string | null = null) => {
    const stream = await localStream();
    return outcome(() =>
      gpu.connect({
        vpsUrl,
        authToken: 'tok-lab',
        mode,
        avatarImageSource: avatar,
        localStream: stream,
        ...callbacks(),
      }),
    );
  },
  gpuSetMode: (mode: string) => outcome(() => gpu.setMode(mode)),
  gpuSetAvatar: (source: string) => outcome(() => gpu.setAvatar(source)),
  gpuDisconnect: () => gpu.disconnect(),
  gpuUnanswered: () => gpu.fastPath?.flow.unanswered ?? -1,
  relayConnect: async (vpsUrl: string, avatar: string | null) => {
    const stream = await localStream();
    return outcome(() =>
      relay.connect({ vpsUrl, authToken: 'tok-lab', avatarImageSource: avatar, localStream: stream, ...callbacks() }),
    );
  },
  relayDisconnect: () => relay.disconnect(),
  simliConnect: async (vpsUrl: string, real: boolean, listenToMic: boolean) => {
    const stream = await localStream();
    const engine = real ? simliReal : simliWithFake;
    return outcome(() =>
      engine.connect({ vpsUrl, authToken: 'tok-lab', localStream: stream, listenToMic, ...callbacks() }),
    );
  },
  simliSpeak: (url: string) => outcome(() => simliWithFake.speakAudioDataUrl(url)),
  simliDisconnect: async () => {
    await simliWithFake.disconnect();
    await simliReal.disconnect();
  },
  /** Width and height of what #output shows. */
  outputSize: () => [output.videoWidth, output.videoHeight],
  /** The colour #output shows at a point of its 1280×720 picture. */
  sample: (x: number, y: number) => {
    const canvas = document.createElement('canvas');
    canvas.width = 1280;
    canvas.height = 720;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(output, 0, 0, 1280, 720);
    return [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
  },
  /** A solid-colour WebP picture, base64. */
  webp: async (width: number, height: number, colour: string) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, width, height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/webp', 0.9));
    const bytes = new Uint8Array(await blob!.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  },
  /** Plays the GPU worker's media side: answers an offer with a moving canvas and records the camera it gets. */
  answerOffer: async (sdp: string) => {
    answerer?.close();
    const pc = new RTCPeerConnection({ iceServers: [] });
    answerer = pc;
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 360;
    const ctx = canvas.getContext('2d')!;
    let hue = 0;
    setInterval(() => {
      hue = (hue + 7) % 360;
      ctx.fillStyle = `hsl(${hue} 80% 50%)`;
      ctx.fillRect(0, 0, 640, 360);
    }, 33);
    const track = canvas.captureStream(30).getVideoTracks()[0];
    track.contentHint = 'detail';
    pc.ontrack = (event) => {
      const video = document.createElement('video');
      video.muted = true;
      video.srcObject = new MediaStream([event.track]);
      video.onresize = () => (answererLog.cameraWidth = video.videoWidth);
      video.play().catch(() => {});
    };
    await pc.setRemoteDescription({ type: 'offer', sdp });
    pc.addTrack(track);
    await pc.setLocalDescription(await pc.createAnswer());
    if (pc.iceGatheringState !== 'complete') {
      await new Promise<void>((resolve) => {
        pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve();
      });
    }
    return pc.localDescription!.sdp;
  },
};

declare global {
  interface Window {
    engineLab: typeof lab;
  }
}
window.engineLab = lab;
