// The stage as the studio window shows it: the controller's streams, flags and Go Live.

import { isConnecting, isLive } from '../../core/controller/derived';
import { useController, useStudio } from '../../core/controller/use_studio';
import { StageView } from './StageView';

export function ConnectedStageView({ obsMode }: { obsMode: boolean }) {
  const controller = useController();
  const rawStream = useStudio((state) => state.rawStream);
  const aiStream = useStudio((state) => state.aiStream);
  const live = useStudio(isLive);
  const connecting = useStudio(isConnecting);
  const recording = useStudio((state) => state.recording);
  const recordSeconds = useStudio((state) => state.recordSeconds);
  const mirror = useStudio((state) => state.mirror);
  const viewMode = useStudio((state) => state.viewMode);
  const engineMode = useStudio((state) => state.engineMode);
  return (
    <StageView
      rawStream={rawStream}
      aiStream={aiStream}
      isLive={live}
      isConnecting={connecting}
      isRecording={recording}
      recordSeconds={recordSeconds}
      mirror={mirror}
      viewMode={viewMode}
      engineMode={engineMode}
      obsMode={obsMode}
      onStartLive={() => void controller.goLive()}
      aiVideoRef={controller.aiVideoRef}
    />
  );
}
