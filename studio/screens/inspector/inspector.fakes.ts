// Inputs for rendering the inspector in tests: plain values and a recording function per operation.

import { vi } from 'vitest';
import { DEFAULT_PERSONA } from '../../core/catalogues/personas';
import { RESTING_MIC_LEVELS } from '../../core/controller/studio_state';
import type { UploadedAvatar } from '../../core/settings/uploaded_avatars';
import { DEFAULT_VOICE_ACCENT } from '../../core/catalogues/accents';
import type { InspectorProps } from './inspector_props';

const OPERATIONS = [
  'onChangeTab',
  'onChangeEngineMode',
  'onUploadAvatar',
  'onSelectUploadedAvatar',
  'onMoveUploadedAvatar',
  'onRemoveUploadedAvatar',
  'onSelectPreset',
  'onSelectRegionalVoice',
  'onPlayPresetVoice',
  'onPlayUploadedVoice',
  'onSelectEffect',
  'onChangePrompt',
  'onApplyPrompt',
  'onSelectCamera',
  'onSelectMic',
  'onChangeVoiceMode',
  'onUploadVoice',
  'onClearVoice',
  'onSyncVoiceToVps',
  'onChangeRoomCode',
  'onGenerateRoom',
  'onJoinRoom',
  'onLeaveRoom',
] as const;

export type Recorded = { [K in (typeof OPERATIONS)[number]]: ReturnType<typeof vi.fn> };

export function inspectorProps(values: Partial<InspectorProps> = {}): InspectorProps & Recorded {
  const operations = Object.fromEntries(OPERATIONS.map((name) => [name, vi.fn()])) as Recorded;
  return {
    activeTab: 'avatar',
    engineMode: 'demo',
    hasDecartKey: false,
    uploadedAvatars: [],
    activeAvatarId: null,
    selectedPresetId: DEFAULT_PERSONA.id,
    playingVoiceKey: null,
    loadingVoiceKey: null,
    selectedRegionalVoice: DEFAULT_VOICE_ACCENT,
    selectedEffectId: 'fx-none',
    prompt: DEFAULT_PERSONA.prompt,
    isLive: false,
    cameras: [],
    mics: [],
    selectedCameraId: '',
    selectedMicId: '',
    voiceMode: 'elevenlabs',
    voiceSample: null,
    syncingVoice: false,
    micLevels: RESTING_MIC_LEVELS,
    roomCode: 'ABC234',
    roomStatus: 'disconnected',
    roomDetail: '',
    remotePeerStream: null,
    ...operations,
    ...values,
  } as InspectorProps & Recorded;
}

export function uploadedAvatar(id: string, name = `${id}.png`): UploadedAvatar {
  return {
    id,
    name,
    dataUrl: `data:image/png;base64,${id}`,
    voiceGender: 'female',
    cartesiaVoiceId: '',
    elevenVoiceId: '',
    voiceLabel: '',
    voiceRegion: '',
  };
}
