// The GPU fast path's sender, measured in the page: the engine's frame encoder (the camera frame
// scaled and WebP-encoded in its worker) against the same steps on the main thread through a
// canvas, one encoding at a time at the engine's 28 ms spacing; and the real engine's session
// against the worker stand-in.

import { GpuServerEngine } from '../../studio/engines/gpu_server/gpu_server_engine';
import { MIN_SPACING_MS } from '../../studio/engines/gpu_server/fast_path_flow';
import { canvasFrameEncoder, createFrameEncoder } from '../../studio/engines/gpu_server/frame_encoder';
import { mediaPorts } from '../../studio/engines/gpu_server/media_ports';

const ports = mediaPorts({});
let camera: MediaStream | null = null;
let video: HTMLVideoElement | null = null;

async function cameraVideo(): Promise<HTMLVideoElement> {
  camera ??= await navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720 }, audio: true });
  if (!video) {
    video = document.createElement('video');
    video.muted = true;
    video.srcObject = camera;
    await video.play();
  }
  return video;
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
};

const engine = new GpuServerEngine({ iceServers: [] });
const telemetry: number[] = [];

const bench = {
  /** Encodes like the sender for `ms`: returns frames, the median main-thread step, encode time and size. */
  async sender(width: number, quality: number, ms: number, onMainThread: boolean) {
    const source = await cameraVideo();
    const height = Math.round(width / (source.videoWidth / source.videoHeight));
    const encoder = onMainThread
      ? canvasFrameEncoder(ports, width, height)!
      : createFrameEncoder(ports, width, height)!;
    const steps: number[] = [];
    const encodes: number[] = [];
    const sizes: number[] = [];
    let last = -Infinity;
    let encoding = false;
    const end = performance.now() + ms;
    await new Promise<void>((resolve) => {
      const frame = () => {
        const now = performance.now();
        if (now >= end) {
          if (!encoding) resolve();
          else requestAnimationFrame(frame);
          return;
        }
        if (!encoding && now - last >= MIN_SPACING_MS) {
          last = now;
          encoding = true;
          const t0 = performance.now();
          const encoded = encoder.encode(source, null, width, height, 'image/webp', quality);
          steps.push(performance.now() - t0);
          void encoded.then((blob) => {
            encodes.push(performance.now() - t0);
            sizes.push(blob instanceof Blob ? blob.size : (blob?.byteLength ?? 0));
            encoding = false;
          });
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    encoder.close();
    return { frames: steps.length, stepMs: median(steps), encodeMs: median(encodes), bytes: median(sizes) };
  },
  /** Display refreshes only, for `ms`: the idle baseline of the main-thread measurement. */
  idle(ms: number) {
    const end = performance.now() + ms;
    return new Promise<void>((resolve) => {
      const frame = () => (performance.now() >= end ? resolve() : requestAnimationFrame(frame));
      requestAnimationFrame(frame);
    });
  },
  async connect(vpsUrl: string, mode: string) {
    const stream = await cameraVideo().then(() => camera!);
    telemetry.length = 0;
    return engine.connect({
      vpsUrl,
      authToken: '',
      mode,
      avatarImageSource: null,
      localStream: stream,
      onRemoteStream: () => {},
      onStatus: () => {},
      onTelemetry: (fps) => void telemetry.push(fps),
      onError: () => {},
    });
  },
  /** The median arrival rate the engine reported. */
  reportedFps: () => median(telemetry),
  disconnect: () => engine.disconnect(),
};

declare global {
  interface Window {
    gpuBench: typeof bench;
  }
}
window.gpuBench = bench;
