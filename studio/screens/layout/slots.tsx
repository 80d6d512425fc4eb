// Places in the window that other screens fill: the stage, the blocks under it, the inspector rail,
// the settings drawer and the talking-video workspace. Until then each draws only its frame.

export function StageSlot({ obsMode }: { obsMode: boolean }) {
  return <div className={obsMode ? 'stage-frame stage-frame-full' : 'stage-frame'} data-slot="stage" />;
}

export function StageBlocksSlot() {
  return <div className="stage-blocks" data-slot="stage-blocks" />;
}

export function InspectorSlot() {
  return <aside className="inspector-panel" aria-label="Studio Inspector" data-slot="inspector" />;
}

export function SettingsDrawerSlot({ open }: { open: boolean }) {
  return <div className="settings-drawer" data-slot="settings-drawer" data-open={open} hidden={!open} />;
}

export function TalkingVideoSlot() {
  return <div className="talking-video-screen" data-slot="talking-video" />;
}
