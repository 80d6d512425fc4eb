// Places in the window that other screens fill: the stage, the blocks under it, the inspector rail,
// the settings drawer and the talking-video workspace. Until then each draws only its frame.

import { lazy, Suspense, useLayoutEffect, useRef } from 'react';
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

/**
 * The dock sits outside the scrolling stage, so it stays on screen whatever opens above it. Where
 * the whole window scrolls it is pinned to the window's bottom, and the body keeps its height free
 * (`--dock-height`) so that nothing ends up under it.
 */
export function DockSlot() {
  const dock = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const element = dock.current;
    const root = document.documentElement.style;
    if (!element) return;
    const publish = () => root.setProperty('--dock-height', `${Math.ceil(element.getBoundingClientRect().height)}px`);
    publish();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(publish);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.removeProperty('--dock-height');
    };
  }, []);
  return (
    <div className="stage-dock" data-keep-clear="dock" ref={dock}>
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

// The talking-video screen, its renderer and muxer load on the first visit, not with the studio.
const ConnectedTalkingVideoScreen = lazy(() => import('../../talking_video/ConnectedTalkingVideoScreen'));

export function TalkingVideoSlot() {
  return (
    <Suspense fallback={<div className="talking-video-screen" data-slot="talking-video" />}>
      <ConnectedTalkingVideoScreen />
    </Suspense>
  );
}
