// The Flux send step on the main thread, as the engine runs it: the largest centred square of a
// live 1280×720 camera frame drawn at 512×512 and encoded as JPEG (quality 0.78), timed per frame.
// Baseline, side by side on the same frames: the whole camera frame encoded as it is.

import { browserMedia, browserTimers, type FluxRequest } from '../../studio/engines/fal/fal_ports';
import { FluxLoop } from '../../studio/engines/fal/flux_loop';

declare global {
  interface Window {
    fluxStepBench: (
      frames: number,
    ) => Promise<{ step: number[]; baseline: number[]; bytes: number[]; wholeBytes: number[] }>;
  }
}

const nextFrame = (video: HTMLVideoElement) =>
  new Promise<void>((resolve) => {
    if ('requestVideoFrameCallback' in video) video.requestVideoFrameCallback(() => resolve());
    else setTimeout(resolve, 34);
  });

window.fluxStepBench = async (frames) => {
  const camera = await navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720 }, audio: false });
  const loop = new FluxLoop(browserMedia(), browserTimers(), (input, init) => fetch(input, init));
  loop.open(camera);
  // Only the send step runs: no send timer, no compositor.
  loop.running = true;
  const video = document.createElement('video');
  video.muted = true;
  video.srcObject = camera;
  await video.play();
  while (video.videoWidth === 0) await nextFrame(video);
  const full = document.createElement('canvas');
  full.width = video.videoWidth;
  full.height = video.videoHeight;
  const fullContext = full.getContext('2d')!;
  let sent: FluxRequest | null = null;
  const send = (request: FluxRequest) => {
    sent = request;
    return true;
  };
  const step: number[] = [];
  const baseline: number[] = [];
  const bytes: number[] = [];
  const wholeBytes: number[] = [];
  for (let i = 0; i < frames; i += 1) {
    await nextFrame(video);
    loop.inFlight = false;
    const t0 = performance.now();
    loop.sendStep(send, () => 'Natural studio lighting portrait');
    const t1 = performance.now();
    fullContext.drawImage(video, 0, 0);
    const whole = full.toDataURL('image/jpeg', 0.78);
    const t2 = performance.now();
    step.push(t1 - t0);
    baseline.push(t2 - t1);
    bytes.push(Math.round((((sent as FluxRequest | null)?.image_url.length ?? 0) * 3) / 4));
    wholeBytes.push(Math.round((whole.length * 3) / 4));
  }
  loop.stop();
  camera.getTracks().forEach((track) => track.stop());
  return { step, baseline, bytes, wholeBytes };
};
