import { Activity, Film, PanelRight, Settings, Tv, Video } from 'lucide-react';
import { useController, useStudio } from '../../core/controller/use_studio';
import type { WorkspaceMode } from '../../core/controller/studio_state';
import { thumbnailUrl } from '../../core/catalogues/thumbnails';
import { statusPill, telemetryTexts } from './live_status';

const FOCUS_VIEW_TOOLTIP = 'Distraction-Free Focus View — hides all menus, buttons & overlays (Press F or Esc)';

const WORKSPACES: { mode: WorkspaceMode; label: string; Icon: typeof Video }[] = [
  { mode: 'live-cam', label: 'Live Cam', Icon: Video },
  { mode: 'talking-video', label: 'Image to Video', Icon: Film },
];

function WorkspaceTabs() {
  const controller = useController();
  const current = useStudio((state) => state.workspaceMode);
  return (
    <div className="workspace-tabs" role="tablist" aria-label="Studio workspace mode">
      {WORKSPACES.map(({ mode, label, Icon }) => (
        <button
          key={mode}
          type="button"
          role="tab"
          aria-selected={current === mode}
          className={current === mode ? 'workspace-tab active' : 'workspace-tab'}
          onClick={() => controller.setWorkspaceMode(mode)}
        >
          <Icon size={15} aria-hidden="true" />
          {label}
        </button>
      ))}
    </div>
  );
}

function LiveStatusPill() {
  const state = useStudio((studio) => studio.telemetry.state);
  const engineMode = useStudio((studio) => studio.engineMode);
  const pill = statusPill(state, engineMode);
  return (
    <div className={`status-pill status-${pill.look}`} role="status" aria-live="polite">
      <span className="status-dot" aria-hidden="true" />
      <span className="status-text">{pill.text}</span>
    </div>
  );
}

function StreamTelemetry() {
  const telemetry = useStudio((studio) => studio.telemetry);
  const texts = telemetryTexts(telemetry);
  return (
    <div className="stream-telemetry" aria-label="Stream telemetry">
      <span>
        <Activity size={13} aria-hidden="true" />
        {texts.fps}
      </span>
      <span>{texts.latency}</span>
      <span>{texts.resolution}</span>
    </div>
  );
}

function TopBarActions({ liveCam }: { liveCam: boolean }) {
  const controller = useController();
  const inspectorOpen = useStudio((state) => state.inspectorOpen);
  return (
    <div className="top-bar-actions">
      {liveCam && (
        <button
          type="button"
          className="top-bar-button"
          title={FOCUS_VIEW_TOOLTIP}
          onClick={() => controller.setFocusView(true)}
        >
          <Tv size={15} aria-hidden="true" />
          Focus View
        </button>
      )}
      <button
        type="button"
        className="icon-button"
        aria-label="Open settings"
        title="Studio Settings"
        onClick={() => controller.openSettings()}
      >
        <Settings size={17} aria-hidden="true" />
      </button>
      {liveCam && (
        <button
          type="button"
          className={inspectorOpen ? 'icon-button active' : 'icon-button'}
          aria-label={inspectorOpen ? 'Hide inspector rail' : 'Show inspector rail'}
          aria-pressed={inspectorOpen}
          title={inspectorOpen ? 'Hide Inspector' : 'Show Inspector'}
          onClick={() => controller.toggleInspector()}
        >
          <PanelRight size={17} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

export function TopBar() {
  const liveCam = useStudio((state) => state.workspaceMode === 'live-cam');
  return (
    <header className="top-bar">
      <div className="brand">
        <img src={thumbnailUrl('/logo.png')} alt="Nuvora" width={28} height={28} />
        <h1>Nuvora</h1>
      </div>
      <WorkspaceTabs />
      {liveCam && <LiveStatusPill />}
      {liveCam && <StreamTelemetry />}
      <TopBarActions liveCam={liveCam} />
    </header>
  );
}
