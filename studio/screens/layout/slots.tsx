// Places in the window that other screens fill: the stage, the blocks under it, the inspector rail,
// the settings drawer and the talking-video workspace. Until then each draws only its frame.

import { InspectorRail } from '../inspector/InspectorRail';
import { ConnectedSettingsDrawer } from '../settings_drawer/ConnectedSettingsDrawer';
import { VoiceStageBar } from '../voice_stage_bar/VoiceStageBar';

export function StageSlot({ obsMode }: { obsMode: boolean }) {
  return <div className={obsMode ? 'stage-frame stage-frame-full' : 'stage-frame'} data-slot="stage" />;
}

export function StageBlocksSlot() {
  return (
    <div className="stage-blocks" data-slot="stage-blocks">
      <VoiceStageBar />
    </div>
  );
}

export function InspectorSlot() {
  return <InspectorRail />;
}

export function SettingsDrawerSlot({ open }: { open: boolean }) {
  return <ConnectedSettingsDrawer open={open} />;
}

export function TalkingVideoSlot() {
  return <div className="talking-video-screen" data-slot="talking-video" />;
}
