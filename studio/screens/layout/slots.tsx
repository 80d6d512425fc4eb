// Places in the window that other screens fill: the stage, the blocks under it, the inspector rail,
// the settings drawer and the talking-video workspace. Until then each draws only its frame.

import { BackgroundSwitcher } from '../background/BackgroundSwitcher';
import { ConnectedControlDock } from '../dock/ConnectedControlDock';
import { InspectorRail } from '../inspector/InspectorRail';
import { QuickEffectsBar } from '../quick_effects/QuickEffectsBar';
import { ConnectedSettingsDrawer } from '../settings_drawer/ConnectedSettingsDrawer';
import { ConnectedStageView } from '../stage/ConnectedStageView';
import { VoiceStageBar } from '../voice_stage_bar/VoiceStageBar';

export function StageSlot({ obsMode }: { obsMode: boolean }) {
  return <ConnectedStageView obsMode={obsMode} />;
}

export function StageBlocksSlot() {
  return (
    <div className="stage-blocks" data-slot="stage-blocks" data-keep-clear="blocks">
      <VoiceStageBar />
      <QuickEffectsBar />
      <BackgroundSwitcher />
    </div>
  );
}

/** The dock sits outside the scrolling stage, so it stays on screen whatever opens above it. */
export function DockSlot() {
  return (
    <div className="stage-dock" data-keep-clear="dock">
      <ConnectedControlDock />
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
