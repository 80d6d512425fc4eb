// The composition root's one record: every port the controller takes, built from the real platform
// and the real engines. main.tsx builds it once; nothing else in the interface makes a default.

import type { FetchPort } from './core/backend/backend_access';
import { SPOKEN_LANGUAGES } from './core/catalogues/languages';
import { browserDownloads } from './core/controller/downloads';
import type { StudioPorts } from './core/controller/ports';
import { portraitToDataUrlWith } from './core/controller/portrait_source';
import { browserPictureDecoder } from './core/media/picture_file';
import { platformRecorder } from './core/controller/recording';
import { browserCanvas } from './core/controller/snapshot';
import type { TimerPort } from './core/controller/timer_port';
import type { VoicePorts } from './core/controller/voice_ports';
import { invoke } from './core/platform/command_channel';
import { webStorageStore } from './core/settings/key_value_store';
import { confirmStudioAddress } from './core/platform/command_channel';
import { DecartLiveEngine } from './engines/decart/decart_live_engine';
import { LazyModule, lazyFal, lazyFrameRelay, lazyGpuServer, lazySimli } from './engines/lazy_engines';
import { PeerRoomLink } from './engines/peer_room/peer_room_link';
import { DictationCapture } from './voice/dictation_capture';
import { MicLevelMeter } from './voice/mic_level_meter';
import { CameraLink } from './engines/virtual_camera/camera_link';
import { OutputBroadcast, browserBroadcastPorts } from './engines/output_page/output_broadcast';
import { MicrophoneLink } from './engines/virtual_microphone/microphone_link';
import { trackProcessorAvailable } from './engines/virtual_camera/frame_pump';
import { lazyPhraseCapture, lazyRecognizer } from './voice/lazy_voice';
import { sharedVoicePlayback } from './voice/voice_playback';
import { loadVoiceSample, registerVoiceSample } from './voice/voice_sample';
import { VoiceServices } from './voice/voice_services';

export const browserTimers: TimerPort = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    // readAsDataURL always ends with a string result.
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

/** The real voice modules: the one shared playback and the backend voice operations. */
export function browserVoicePorts(fetch: FetchPort): VoicePorts {
  const playback = sharedVoicePlayback();
  return {
    playback,
    services: new VoiceServices({ playback, fetch, languages: SPOKEN_LANGUAGES }),
    createPreviewAudio: () => new Audio(),
    loadSample: (file) => loadVoiceSample(file),
    registerSample: (vpsUrl, sample, token) => registerVoiceSample(vpsUrl, sample, token, { fetch }),
    revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  };
}

export interface BrowserStudioOptions {
  /** Replaces the public STUN servers (tests use none). */
  iceServers?: RTCIceServer[];
  /** Draws the demo camera on the main thread only (the benchmark's baseline). */
  demoCanvasOnly?: boolean;
  /** Encodes the worker engines' camera frames on the main thread (the benchmark's baseline). */
  encodeOnMainThread?: boolean;
}

/** Every port of the studio in this browser window, with every engine that exists plugged in. */
export function browserStudioPorts({
  iceServers,
  demoCanvasOnly = false,
  encodeOnMainThread = false,
}: BrowserStudioOptions = {}): StudioPorts {
  const encoding = encodeOnMainThread ? { createEncoderWorker: null } : {};
  const fetch: FetchPort = (input, init) => globalThis.fetch(input, init);
  const timers = browserTimers;
  const peerRoom = new PeerRoomLink({ iceServers });
  const demoRenderer = new LazyModule(() => import('./engines/demo/demo_preview_engine'));
  return {
    storage: webStorageStore(),
    fetch,
    mediaDevices: globalThis.navigator?.mediaDevices ?? null,
    keyTarget: window,
    origin: globalThis.location?.origin ?? '',
    now: () => Date.now(),
    random: Math.random,
    timers,
    generateRoomCode: () => peerRoom.generateRoomCode(),
    readFileAsDataUrl,
    decodesAsPicture: browserPictureDecoder,
    engines: {
      // Loaded with their first connect.
      gpuServer: lazyGpuServer(async () => {
        const { GpuServerEngine } = await import('./engines/gpu_server/gpu_server_engine');
        return new GpuServerEngine({ fetch, iceServers, ...encoding });
      }),
      frameRelay: lazyFrameRelay(async () => {
        const { FrameRelayEngine } = await import('./engines/frame_relay/frame_relay_engine');
        return new FrameRelayEngine({ fetch, ...encoding });
      }),
      simli: lazySimli(async () => {
        const { SimliAvatarEngine } = await import('./engines/simli/simli_avatar_engine');
        return new SimliAvatarEngine({ fetch });
      }),
      peerRoom,
      // The cloud engines load their vendor clients only when they first connect.
      decart: new DecartLiveEngine({ fetch }),
      fal: lazyFal(async () => {
        const { FalLiveEngine } = await import('./engines/fal/fal_live_engine');
        return new FalLiveEngine({ fetch, iceServers });
      }),
      micMeter: new MicLevelMeter(),
      // Web Speech where the window has it (Chromium); the studio server's recogniser in the desktop host.
      dictation: new DictationCapture({
        serverRecognizer: (service) =>
          lazyRecognizer(async () => {
            const { ServerRecognizer } = await import('./voice/server_recognizer');
            return new ServerRecognizer({ service });
          }),
      }),
      phraseCapture: lazyPhraseCapture(async () => {
        const { PhraseVoiceCapture } = await import('./voice/phrase_voice_capture');
        return new PhraseVoiceCapture();
      }),
    },
    // The local renderer of demo mode, made when demo mode first goes live. Its code is not needed for
    // the first picture: it is fetched once the studio is idle, or by the first Go Live.
    createDemoEngine: () => {
      const renderer = demoRenderer.current;
      if (!renderer) return null;
      return new renderer.DemoPreviewEngine({
        width: 1280,
        height: 720,
        frameRate: 30,
        ...(demoCanvasOnly ? { createCameraPipeline: null } : {}),
      });
    },
    prepareDemoEngine: async () => void (await demoRenderer.load()),
    voice: browserVoicePorts(fetch),
    recorder: platformRecorder,
    saveFile: browserDownloads({ document, urls: URL, timers }),
    createCanvas: browserCanvas,
    portraitToDataUrl: portraitToDataUrlWith(fetch, readFileAsDataUrl),
    hostCommand: (name) => invoke(name),
    openMicrophoneLink: (url, accessToken, onEvent) => new MicrophoneLink(url, accessToken, onEvent),
    openOutputFeed: (socketUrl, token) => new OutputBroadcast(socketUrl, token, browserBroadcastPorts),
    ...(trackProcessorAvailable()
      ? { openCameraLink: (url, accessToken, onEvent) => new CameraLink(url, accessToken, onEvent) }
      : {}),
    confirmStudioAddress: (url) => confirmStudioAddress(url),
    policyEvents: document,
  };
}
