// The studio's whole state as one immutable snapshot. The controller replaces it on every change;
// views select from it. Defaults come from the catalogues' first rows.

import type { ServerStatus } from '../backend/server_status';
import type { ProviderAvailability } from '../backend/provider_availability';
import { NO_PROVIDERS } from '../backend/provider_availability';
import { DEFAULT_EFFECT } from '../catalogues/effects';
import { DEFAULT_PERSONA } from '../catalogues/personas';
import { DEFAULT_SCENE } from '../catalogues/scenes';
import type { StudioSettings } from '../settings/studio_settings';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import { DEFAULT_VOICE_ACCENT, type VoiceAccent } from '../catalogues/accents';
import type { TranslationEntry } from '../../voice/voice_replies';
import type { VoiceSample } from '../../voice/voice_sample';
import type { GpuMode, RoomStatus } from './engine_slots';
import {
  VIRTUAL_CAMERA_OFF,
  VIRTUAL_MICROPHONE_OFF,
  OUTPUT_PAGE_OFF,
  type VirtualCameraState,
  type VirtualMicrophoneState,
  type OutputPageState,
} from './other_apps_state';

export type LiveState = 'idle' | 'connecting' | 'live' | 'error' | (string & {});

export interface LiveTelemetry {
  fps: number;
  latencyMs: number;
  resolution: string;
  state: LiveState;
}

export const IDLE_TELEMETRY: Readonly<LiveTelemetry> = Object.freeze({
  fps: 0,
  latencyMs: 0,
  resolution: '1280x720',
  state: 'idle',
});

export type ToastTone = 'info' | 'success' | 'error';

/** A place a toast can lead to: the settings drawer's service set-up section. */
export type ToastAction = 'service-setup';

export interface Toast {
  id: string;
  text: string;
  tone: ToastTone;
  /** A link under the text; such a toast stays longer, so that there is time to follow it. */
  action?: ToastAction;
}

export interface MediaDeviceEntry {
  deviceId: string;
  label: string;
}

export interface CustomBackground {
  name: string;
  dataUrl: string;
}

// The voice modules define these records; the state re-exports them so views need one import.
export type { TranslationEntry, VoiceSample };

export type WorkspaceMode = 'live-cam' | 'talking-video';
export type EngineMode = 'demo' | 'decart';
export type InspectorTab = 'avatar' | 'effects' | 'voice' | 'room';
export type ViewMode = 'ai' | 'original';
export type VoicePipeline = 'elevenlabs' | 'seed-vc' | 'passthrough';

export const MIC_LEVEL_BANDS = 16;
export const RESTING_MIC_LEVELS: readonly number[] = Object.freeze(Array.from({ length: MIC_LEVEL_BANDS }, () => 0.08));
export const MAX_TRANSLATION_HISTORY = 12;

export interface StudioState {
  settings: StudioSettings;
  accessToken: string;
  /** The studio server address the last session lookup could not reach, or null. */
  backendUnreachable: string | null;
  availability: ProviderAvailability;
  workspaceMode: WorkspaceMode;
  engineMode: EngineMode;
  gpuMode: GpuMode;
  inspectorTab: InspectorTab;
  viewMode: ViewMode;
  inspectorOpen: boolean;
  settingsOpen: boolean;
  /** The focus view. */
  obsMode: boolean;
  rawStream: MediaStream | null;
  aiStream: MediaStream | null;
  /** The live output as a camera for other apps. */
  virtualCamera: VirtualCameraState;
  /** Avatar Voice as a microphone for other apps. */
  virtualMicrophone: VirtualMicrophoneState;
  /** The live output as a page for OBS's browser source and any browser. */
  outputPage: OutputPageState;
  micEnabled: boolean;
  camEnabled: boolean;
  mirror: boolean;
  cameras: MediaDeviceEntry[];
  microphones: MediaDeviceEntry[];
  speakers: MediaDeviceEntry[];
  /** Empty means the system default. */
  cameraId: string;
  micId: string;
  speakerId: string;
  backgroundEnabled: boolean;
  backgroundSwitcherOpen: boolean;
  sceneCategory: string;
  sceneId: string;
  customBackground: CustomBackground | null;
  backgroundBusy: boolean;
  /** Demo Preview said it cannot replace the room on this device (it says so once a run). */
  demoBackgroundUnavailable: boolean;
  telemetry: LiveTelemetry;
  uploadedAvatars: readonly UploadedAvatar[];
  activeAvatarId: string | null;
  personaId: string;
  effectId: string;
  prompt: string;
  voiceRunning: boolean;
  voiceBusy: boolean;
  interimText: string;
  sourceLanguage: string;
  targetLanguage: string;
  speakResult: boolean;
  /** Newest first. */
  translationHistory: readonly TranslationEntry[];
  voiceMode: VoicePipeline;
  voiceSample: VoiceSample | null;
  useClonedVoice: boolean;
  voiceSyncing: boolean;
  micLevels: readonly number[];
  playingPreviewKey: string | null;
  loadingPreviewKey: string | null;
  regionalVoice: VoiceAccent;
  /** Set only by the user's own choice of a regional voice. */
  explicitVoice: VoiceAccent | null;
  roomCode: string;
  roomStatus: RoomStatus;
  roomDetail: string;
  remotePeerStream: MediaStream | null;
  recording: boolean;
  recordSeconds: number;
  relockingPose: boolean;
  toasts: readonly Toast[];
  /** The desktop host's report on the studio server at the studio's address; null elsewhere. */
  server: ServerStatus | null;
}

export interface InitialStateInput {
  settings: StudioSettings;
  uploadedAvatars: readonly UploadedAvatar[];
  roomCode: string;
}

export function initialStudioState({ settings, uploadedAvatars, roomCode }: InitialStateInput): StudioState {
  return {
    settings,
    accessToken: '',
    backendUnreachable: null,
    availability: { ...NO_PROVIDERS },
    workspaceMode: 'live-cam',
    engineMode: 'demo',
    gpuMode: 'liveportrait',
    inspectorTab: 'avatar',
    viewMode: 'ai',
    inspectorOpen: true,
    settingsOpen: false,
    obsMode: false,
    rawStream: null,
    aiStream: null,
    virtualCamera: VIRTUAL_CAMERA_OFF,
    virtualMicrophone: VIRTUAL_MICROPHONE_OFF,
    outputPage: OUTPUT_PAGE_OFF,
    micEnabled: true,
    camEnabled: true,
    mirror: true,
    cameras: [],
    microphones: [],
    speakers: [],
    cameraId: '',
    micId: '',
    speakerId: '',
    backgroundEnabled: false,
    backgroundSwitcherOpen: false,
    sceneCategory: DEFAULT_SCENE.category,
    sceneId: DEFAULT_SCENE.id,
    customBackground: null,
    backgroundBusy: false,
    demoBackgroundUnavailable: false,
    telemetry: { ...IDLE_TELEMETRY },
    uploadedAvatars,
    activeAvatarId: null,
    personaId: DEFAULT_PERSONA.id,
    effectId: DEFAULT_EFFECT.id,
    prompt: DEFAULT_PERSONA.prompt,
    voiceRunning: false,
    voiceBusy: false,
    interimText: '',
    sourceLanguage: 'English',
    targetLanguage: 'English',
    speakResult: true,
    translationHistory: [],
    voiceMode: 'elevenlabs',
    voiceSample: null,
    useClonedVoice: false,
    voiceSyncing: false,
    micLevels: RESTING_MIC_LEVELS,
    playingPreviewKey: null,
    loadingPreviewKey: null,
    regionalVoice: DEFAULT_VOICE_ACCENT,
    explicitVoice: null,
    roomCode,
    roomStatus: 'disconnected',
    roomDetail: '',
    remotePeerStream: null,
    recording: false,
    recordSeconds: 0,
    relockingPose: false,
    toasts: [],
    server: null,
  };
}
