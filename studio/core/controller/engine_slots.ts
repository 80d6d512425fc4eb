// What the controller needs of each live engine and voice capture. Engines are plugged in from
// outside (the composition root, or fakes in tests), so the controller never imports one and each
// slot may stay empty until its engine exists.

import type { Persona } from '../catalogues/personas';
import type { LookEffect } from '../catalogues/effects';

/** A portrait as engines take it: a picked file, a data URL or an absolute address. */
export type AvatarSource = File | Blob | string;

/** The callbacks every live engine reports through. */
export interface LiveEngineCallbacks {
  onRemoteStream: (stream: MediaStream) => void;
  onStatus: (status: string) => void;
  onTelemetry: (fps: number, latencyMs: number, resolution?: string) => void;
  onError: (message: string) => void;
}

/**
 * The live-engine contract: `connect` disconnects first and rejects with an error whose message is
 * meant for the user; `disconnect` never fails.
 */
export interface LiveEngine<Options, Result = void> {
  connect(options: Options & LiveEngineCallbacks): Promise<Result>;
  isConnected(): boolean;
  disconnect(): void | Promise<void>;
}

interface BackendSessionOptions {
  vpsUrl: string;
  authToken: string;
  localStream: MediaStream | null;
}

export type GpuMode = 'liveportrait' | 'faceswap_hd';

export interface GpuServerEngineSlot extends LiveEngine<
  BackendSessionOptions & { mode: GpuMode; avatarImageSource: AvatarSource | null },
  { gpu: string }
> {
  setMode(mode: GpuMode): Promise<void>;
  setAvatar(source: AvatarSource): Promise<void>;
}

export interface FrameRelayEngineSlot extends LiveEngine<
  BackendSessionOptions & { avatarImageSource: AvatarSource | null }
> {
  uploadReferenceAvatar(source: AvatarSource): Promise<void>;
}

export interface SimliAvatarEngineSlot extends LiveEngine<BackendSessionOptions & { listenToMic: boolean }> {
  speakAudioDataUrl(url: string): Promise<void>;
}

export interface FalConnectOptions extends BackendSessionOptions {
  endpointId: string;
  prompt: string;
  avatarImageUrl: string | null;
  backgroundPrompt: string | null;
  backgroundImageUrl: string | null;
  onModeNotice?: (text: string) => void;
}

export interface FalLiveEngineSlot extends LiveEngine<FalConnectOptions, 'eden' | 'flux'> {
  updatePrompt(text: string): void | Promise<void>;
  updateAvatarImage(dataUrl: string | null, prompt: string | null): Promise<void>;
  updateBackground(prompt: string | null, image: string | null): Promise<boolean>;
  reAnchorLivePose(): Promise<boolean>;
}

export interface DecartConnectOptions {
  apiKey: string;
  modelId: string;
  prompt: string;
  enhancePrompt: boolean;
  avatarImage: AvatarSource | null;
  mirror: boolean;
  localStream: MediaStream;
}

export interface DecartLiveEngineSlot extends LiveEngine<DecartConnectOptions> {
  resolveCredential(apiKey: string, useProxy: boolean, vpsUrl: string, token: string | null): Promise<string>;
  updatePrompt(text: string, enhance: boolean): Promise<void>;
  updateAvatarImage(image: AvatarSource | null): Promise<void>;
}

/** The local renderer: no remote session, only a frame-rate callback. */
export interface DemoPreviewEngineSlot {
  setPreset(persona: Persona | null): void;
  setEffect(effect: LookEffect | null): void;
  setPrompt(text: string): void;
  setAvatarDataUrl(source: string | null): void;
  /**
   * The picture behind the person (none: the real room); `onUnavailable` when it cannot be shown
   * (said once per renderer), `onShown` once it is on screen.
   */
  setBackground(source: string | null, onUnavailable: () => void, onShown?: () => void): void;
  start(stream: MediaStream | null, onFps: (fps: number) => void): MediaStream;
  stop(): void;
}

export interface MicLevelMeterSlot {
  start(stream: MediaStream, onLevels: (levels: number[]) => void): void;
  stop(): void;
}

export type RoomStatus = 'disconnected' | 'connecting' | 'waiting' | 'connected' | 'error';

export interface PeerRoomLinkSlot {
  join(options: {
    vpsUrl: string;
    roomId: string;
    accessToken: string;
    localStream: MediaStream | null;
    onStatus: (status: RoomStatus, detail?: string) => void;
    onRemoteStream: (stream: MediaStream | null) => void;
  }): void;
  replaceStream(stream: MediaStream | null): void;
  leave(): void;
}

interface PlaybackPausable {
  stop(): void;
  pauseForPlayback(): void;
  resumeAfterPlayback(): void;
}

export interface PhraseVoiceCaptureSlot extends PlaybackPausable {
  start(options: {
    existingStream?: MediaStream | null;
    onPhrase: (clip: Blob) => void;
    onError: (message: string) => void;
  }): Promise<boolean>;
}

export interface DictationCaptureSlot extends PlaybackPausable {
  isSupported(): boolean;
  start(options: {
    langCode: string;
    /** The studio server, for windows whose platform has no recogniser of its own. */
    service: { vpsUrl: string; accessToken: string };
    onInterim: (text: string) => void;
    onFinal: (text: string) => void;
    onError: (message: string) => void;
    /** One phrase failed in a way the next may not; dictation keeps listening. */
    onSetback?: (message: string) => void;
  }): boolean | Promise<boolean>;
}

/** The long-lived instances the controller owns for the whole run. */
export interface EngineSlots {
  gpuServer: GpuServerEngineSlot;
  frameRelay: FrameRelayEngineSlot;
  simli: SimliAvatarEngineSlot;
  fal: FalLiveEngineSlot;
  decart: DecartLiveEngineSlot;
  micMeter: MicLevelMeterSlot;
  peerRoom: PeerRoomLinkSlot;
  dictation: DictationCaptureSlot;
  phraseCapture: PhraseVoiceCaptureSlot;
}

/** The demo renderer is made on first use rather than at start; null while its code is not loaded. */
export type DemoPreviewEngineFactory = () => DemoPreviewEngineSlot | null;
