// The inspector's inputs formed from the controller: the values as one shallow record selected from
// the state (so a change elsewhere does not redraw the panel), and the operations bound once.

import { hasCloudEngine, isLive } from '../../core/controller/derived';
import type { StudioController } from '../../core/controller/studio_controller';
import type { StudioState } from '../../core/controller/studio_state';
import type { InspectorProps } from './inspector_props';

type Operation = Extract<keyof InspectorProps, `on${string}`>;
export type InspectorValues = Omit<InspectorProps, Operation>;
export type InspectorOperations = Pick<InspectorProps, Operation>;

const NO_LEVELS: readonly number[] = [];

export function inspectorValues(state: StudioState): InspectorValues {
  return {
    activeTab: state.inspectorTab,
    engineMode: state.engineMode,
    hasDecartKey: hasCloudEngine(state),
    uploadedAvatars: state.uploadedAvatars,
    activeAvatarId: state.activeAvatarId,
    selectedPresetId: state.personaId,
    playingVoiceKey: state.playingPreviewKey,
    loadingVoiceKey: state.loadingPreviewKey,
    selectedRegionalVoice: state.regionalVoice,
    selectedEffectId: state.effectId,
    prompt: state.prompt,
    isLive: isLive(state),
    cameras: state.cameras,
    mics: state.microphones,
    selectedCameraId: state.cameraId,
    selectedMicId: state.micId,
    voiceMode: state.voiceMode,
    voiceSample: state.voiceSample,
    syncingVoice: state.voiceSyncing,
    // The meter changes many times a second; only the tab that draws it follows it.
    micLevels: state.inspectorTab === 'voice' ? state.micLevels : NO_LEVELS,
    roomCode: state.roomCode,
    roomStatus: state.roomStatus,
    roomDetail: state.roomDetail,
    remotePeerStream: state.remotePeerStream,
  };
}

export function inspectorOperations(controller: StudioController): InspectorOperations {
  return {
    onChangeTab: (tab) => controller.setInspectorTab(tab),
    onChangeEngineMode: (mode) => controller.setEngineMode(mode),
    onUploadAvatar: (file) => void controller.uploadAvatar(file),
    onSelectUploadedAvatar: (avatar) => void controller.selectUploadedAvatar(avatar),
    onMoveUploadedAvatar: (id, offset) => controller.moveUploadedAvatar(id, offset),
    onRemoveUploadedAvatar: (id) => controller.removeUploadedAvatar(id),
    onSelectPreset: (persona) => void controller.selectPersona(persona),
    onSelectRegionalVoice: (accent) => controller.selectRegionalVoice(accent),
    onPlayPresetVoice: (persona) => void controller.voicePreviews.togglePersona(persona),
    onPlayUploadedVoice: () => void controller.voicePreviews.toggleVoiceCard(),
    onSelectEffect: (effect) => void controller.selectEffect(effect),
    onChangePrompt: (text) => controller.setPrompt(text),
    onApplyPrompt: () => void controller.applyPrompt(),
    onSelectCamera: (deviceId) => controller.selectCamera(deviceId),
    onSelectMic: (deviceId) => controller.selectMic(deviceId),
    onChangeVoiceMode: (mode) => controller.setVoiceMode(mode),
    onUploadVoice: (file) => void controller.voiceSamples.upload(file),
    onClearVoice: () => controller.voiceSamples.clear(),
    onSyncVoiceToVps: () => void controller.voiceSamples.clone(),
    onChangeRoomCode: (code) => controller.setRoomCode(code),
    onGenerateRoom: () => controller.generateRoom(),
    onJoinRoom: () => controller.joinRoom(),
    onLeaveRoom: () => controller.leaveRoom(),
  };
}
