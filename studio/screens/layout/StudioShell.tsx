import { Minimize2 } from 'lucide-react';
import { useController, useStudio } from '../../core/controller/use_studio';
import { ServerBanner } from '../server_status/ServerBanner';
import { ToastStack } from '../toasts/ToastStack';
import { TopBar } from '../top_bar/TopBar';
import { DockSlot, InspectorSlot, SettingsDrawerSlot, StageBlocksSlot, StageSlot, TalkingVideoSlot } from './slots';

function FocusExitButton() {
  const controller = useController();
  return (
    <button type="button" className="focus-exit" onClick={() => controller.setFocusView(false)}>
      <Minimize2 size={14} aria-hidden="true" />
      Exit Focus View (Esc)
    </button>
  );
}

function LiveCamBody({ obsMode }: { obsMode: boolean }) {
  const inspectorOpen = useStudio((state) => state.inspectorOpen);
  const railShown = inspectorOpen && !obsMode;
  return (
    <div className="live-cam-body">
      <section className="stage-column" aria-label="Live Video Stage">
        <div className="stage-scroll">
          <StageSlot obsMode={obsMode} />
          {!obsMode && <StageBlocksSlot />}
        </div>
        {!obsMode && <DockSlot />}
      </section>
      {!obsMode && (
        <div className={railShown ? 'inspector-rail open' : 'inspector-rail'} data-open={railShown}>
          {railShown && <InspectorSlot />}
        </div>
      )}
    </div>
  );
}

/** The studio window: top bar (or the focus-view exit), the workspace body, the drawer and the toasts. */
export function StudioShell() {
  const obsMode = useStudio((state) => state.obsMode);
  const talkingVideo = useStudio((state) => state.workspaceMode === 'talking-video');
  const settingsOpen = useStudio((state) => state.settingsOpen);
  return (
    <div className={obsMode ? 'studio-shell obs-mode' : 'studio-shell'}>
      {obsMode ? <FocusExitButton /> : <TopBar />}
      <main className="studio-body">
        {talkingVideo && !obsMode ? <TalkingVideoSlot /> : <LiveCamBody obsMode={obsMode} />}
      </main>
      {/* A fresh drawer each time it opens or closes, so its form starts from the saved settings. */}
      <SettingsDrawerSlot key={settingsOpen ? 'open' : 'closed'} open={settingsOpen} />
      <ServerBanner />
      <ToastStack />
    </div>
  );
}
