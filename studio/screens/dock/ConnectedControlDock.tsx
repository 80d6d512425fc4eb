// The dock as the studio window shows it: the controller's flags and operations.

import { isConnecting, isLive } from '../../core/controller/derived';
import type { StudioState } from '../../core/controller/studio_state';
import { useController, useStudio } from '../../core/controller/use_studio';
import { ControlDock } from './ControlDock';

/** Re-locking is offered only on the fal road: cloud mode with fal and neither Decart nor the GPU server. */
export function canRelockPose(state: Pick<StudioState, 'engineMode' | 'availability'>): boolean {
  const { fal, decart, personalive } = state.availability;
  return state.engineMode === 'decart' && fal && !decart && !personalive;
}

export function ConnectedControlDock() {
  const controller = useController();
  const live = useStudio(isLive);
  const connecting = useStudio(isConnecting);
  const relocking = useStudio((state) => state.relockingPose);
  const relockOffered = useStudio(canRelockPose);
  const micEnabled = useStudio((state) => state.micEnabled);
  const camEnabled = useStudio((state) => state.camEnabled);
  const mirror = useStudio((state) => state.mirror);
  const recording = useStudio((state) => state.recording);
  const viewMode = useStudio((state) => state.viewMode);
  return (
    <ControlDock
      isLive={live}
      isConnecting={connecting}
      isRelockingPose={relocking}
      canRelockPose={relockOffered}
      micEnabled={micEnabled}
      camEnabled={camEnabled}
      mirror={mirror}
      isRecording={recording}
      viewMode={viewMode}
      onToggleLive={() => void controller.toggleLive()}
      onRelockPose={() => void controller.relockPose()}
      onToggleMic={() => controller.toggleMic()}
      onToggleCam={() => controller.toggleCam()}
      onToggleMirror={() => controller.toggleMirror()}
      onSnapshot={() => void controller.takeSnapshot()}
      onToggleRecord={() => controller.toggleRecording()}
      onChangeViewMode={(mode) => controller.setViewMode(mode)}
      onEnterObsMode={() => controller.setFocusView(true)}
    />
  );
}
