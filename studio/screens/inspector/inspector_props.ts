// Everything the inspector shows comes in through these inputs and every control calls one of the
// operations; the panel keeps only its drag highlight, the copied mark and the clip player.

import type { LookEffect } from '../../core/catalogues/effects';
import type { Persona } from '../../core/catalogues/personas';
import type { RoomStatus } from '../../core/controller/engine_slots';
import type {
  EngineMode,
  InspectorTab,
  MediaDeviceEntry,
  VoicePipeline,
  VoiceSample,
} from '../../core/controller/studio_state';
import type { UploadedAvatar } from '../../core/settings/uploaded_avatars';
import type { VoiceAccent } from '../../core/catalogues/accents';

export interface InspectorProps {
  activeTab: InspectorTab;
  onChangeTab: (tab: InspectorTab) => void;

  engineMode: EngineMode;
  onChangeEngineMode: (mode: EngineMode) => void;
  /** Whether any cloud live engine is available. */
  hasDecartKey: boolean;

  uploadedAvatars: readonly UploadedAvatar[];
  activeAvatarId: string | null;
  onUploadAvatar: (file: File) => void;
  onSelectUploadedAvatar: (avatar: UploadedAvatar) => void;
  onMoveUploadedAvatar: (id: string, offset: -1 | 1) => void;
  onRemoveUploadedAvatar: (id: string) => void;

  selectedPresetId: string;
  onSelectPreset: (persona: Persona) => void;
  /** A persona's id, or "custom-voice" for the voice card. */
  playingVoiceKey: string | null;
  loadingVoiceKey: string | null;
  selectedRegionalVoice: VoiceAccent;
  onSelectRegionalVoice: (accent: VoiceAccent) => void;
  onPlayPresetVoice: (persona: Persona) => void;
  onPlayUploadedVoice: () => void;

  selectedEffectId: string;
  onSelectEffect: (effect: LookEffect) => void;
  prompt: string;
  onChangePrompt: (text: string) => void;
  onApplyPrompt: () => void;
  isLive: boolean;

  cameras: readonly MediaDeviceEntry[];
  mics: readonly MediaDeviceEntry[];
  selectedCameraId: string;
  selectedMicId: string;
  onSelectCamera: (deviceId: string) => void;
  onSelectMic: (deviceId: string) => void;

  voiceMode: VoicePipeline;
  onChangeVoiceMode: (mode: VoicePipeline) => void;
  voiceSample: VoiceSample | null;
  onUploadVoice: (file: File) => void;
  onClearVoice: () => void;
  onSyncVoiceToVps: () => void;
  syncingVoice: boolean;
  micLevels: readonly number[];

  roomCode: string;
  onChangeRoomCode: (code: string) => void;
  onGenerateRoom: () => void;
  roomStatus: RoomStatus;
  roomDetail: string;
  remotePeerStream: MediaStream | null;
  onJoinRoom: () => void;
  onLeaveRoom: () => void;
}

export const INSPECTOR_TABS: readonly { id: InspectorTab; label: string }[] = [
  { id: 'avatar', label: 'Avatars' },
  { id: 'effects', label: 'Effects' },
  { id: 'voice', label: 'Voice' },
  { id: 'room', label: 'Call' },
];
