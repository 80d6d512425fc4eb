// A Simli client stand-in for the browser: on start it plays a canvas into the video element and a
// tone into the audio element (what the vendor client does with the avatar's media), and it keeps
// what the engine sends it.

import type { SimliClientFactory, SimliClientLike, SimliEvent } from '../../../studio/engines/simli/simli_client_port';

export interface PageSimliLog {
  chunks: number[];
  clears: number;
  listened: number;
  stopped: number;
}

export function pageSimliClient(log: PageSimliLog): SimliClientFactory {
  return (init) => {
    const listeners = new Map<SimliEvent, Set<(detail?: unknown) => void>>();
    const emit = (event: SimliEvent) => listeners.get(event)?.forEach((listener) => listener());
    let audio: AudioContext | null = null;
    const client: SimliClientLike = {
      on: (event, listener) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(listener);
      },
      off: (event, listener) => void listeners.get(event)?.delete(listener),
      start: async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 512;
        canvas.height = 512;
        const ctx = canvas.getContext('2d')!;
        ctx.fillStyle = '#3a6';
        ctx.fillRect(0, 0, 512, 512);
        init.videoEl.srcObject = canvas.captureStream(30);
        audio = new AudioContext();
        const tone = audio.createOscillator();
        const sink = audio.createMediaStreamDestination();
        tone.connect(sink);
        tone.start();
        init.audioEl.srcObject = sink.stream;
        setTimeout(() => emit('start'), 50);
      },
      stop: async () => {
        log.stopped += 1;
        await audio?.close();
      },
      listenToMediastreamTrack: () => void (log.listened += 1),
      ClearBuffer: () => void (log.clears += 1),
      sendAudioData: (bytes) => void log.chunks.push(bytes.length),
    };
    return client;
  };
}
