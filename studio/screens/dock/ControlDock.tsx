// The row of session controls under the stage: go live and stop, microphone, camera, mirroring,
// snapshot, recording, output view, pose re-lock and focus view.

import {
  Camera,
  Crosshair,
  Eye,
  FlipHorizontal2,
  Maximize2,
  Mic,
  MicOff,
  Play,
  Sparkles,
  Square,
  Video,
  VideoOff,
} from 'lucide-react';
import type { ViewMode } from '../../core/controller/studio_state';

export interface ControlDockProps {
  isLive: boolean;
  isConnecting: boolean;
  isRelockingPose?: boolean;
  canRelockPose?: boolean;
  micEnabled: boolean;
  camEnabled: boolean;
  mirror: boolean;
  isRecording: boolean;
  viewMode: ViewMode;
  onToggleLive: () => void;
  onRelockPose?: () => void;
  onToggleMic: () => void;
  onToggleCam: () => void;
  onToggleMirror: () => void;
  onSnapshot: () => void;
  onToggleRecord: () => void;
  onChangeViewMode: (mode: ViewMode) => void;
  onEnterObsMode: () => void;
}

const Divider = () => <span className="dock-divider" aria-hidden="true" />;

function LiveButton({ isLive, isConnecting, onToggleLive }: ControlDockProps) {
  const text = isConnecting ? 'Connecting…' : isLive ? 'Stop Live' : 'Go Live';
  return (
    <button
      type="button"
      className={isLive ? 'danger-button dock-live' : 'primary-button dock-live'}
      disabled={isConnecting}
      onClick={onToggleLive}
    >
      {isLive ? <Square size={14} fill="currentColor" aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
      {text}
    </button>
  );
}

function DeviceButtons({ micEnabled, camEnabled, mirror, onToggleMic, onToggleCam, onToggleMirror }: ControlDockProps) {
  return (
    <>
      <button
        type="button"
        className={micEnabled ? 'dock-icon' : 'dock-icon off'}
        aria-label={micEnabled ? 'Mute microphone' : 'Unmute microphone'}
        title={micEnabled ? 'Mute Mic' : 'Unmute Mic'}
        onClick={onToggleMic}
      >
        {micEnabled ? <Mic size={17} aria-hidden="true" /> : <MicOff size={17} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className={camEnabled ? 'dock-icon' : 'dock-icon off'}
        aria-label={camEnabled ? 'Disable camera' : 'Enable camera'}
        title={camEnabled ? 'Turn Camera Off' : 'Turn Camera On'}
        onClick={onToggleCam}
      >
        {camEnabled ? <Video size={17} aria-hidden="true" /> : <VideoOff size={17} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className={mirror ? 'dock-icon highlighted' : 'dock-icon'}
        aria-label="Toggle mirror flip"
        aria-pressed={mirror}
        title="Mirror Camera"
        onClick={onToggleMirror}
      >
        <FlipHorizontal2 size={17} aria-hidden="true" />
      </button>
    </>
  );
}

function CaptureButtons({ isLive, isRecording, onSnapshot, onToggleRecord }: ControlDockProps) {
  return (
    <>
      <button
        type="button"
        className="dock-icon"
        aria-label="Take snapshot"
        title="Save PNG Snapshot"
        disabled={!isLive}
        onClick={onSnapshot}
      >
        <Camera size={17} aria-hidden="true" />
      </button>
      <button
        type="button"
        className={isRecording ? 'danger-button dock-record recording' : 'secondary-button dock-record'}
        title={isRecording ? 'Stop recording and save WebM' : 'Record live AI output'}
        disabled={!isLive && !isRecording}
        onClick={onToggleRecord}
      >
        <span className="rec-dot" aria-hidden="true" />
        {isRecording ? 'Stop' : 'Rec'}
      </button>
    </>
  );
}

function OutputView({ viewMode, onChangeViewMode }: ControlDockProps) {
  return (
    <div className="segments dock-output" role="group" aria-label="Camera output view">
      <button
        type="button"
        className={viewMode === 'ai' ? 'segment active' : 'segment'}
        aria-pressed={viewMode === 'ai'}
        onClick={() => onChangeViewMode('ai')}
      >
        <Sparkles size={13} aria-hidden="true" />
        AI Cam
      </button>
      <button
        type="button"
        className={viewMode === 'original' ? 'segment active' : 'segment'}
        aria-pressed={viewMode === 'original'}
        title="Peek at raw webcam feed"
        onClick={() => onChangeViewMode('original')}
      >
        <Eye size={13} aria-hidden="true" />
        Raw
      </button>
    </div>
  );
}

function RelockButton({ isLive, isRelockingPose = false, onRelockPose }: ControlDockProps) {
  return (
    <button
      type="button"
      className="secondary-button dock-relock"
      title="Re-lock your avatar onto your current chair & head position without stopping the stream"
      disabled={!isLive || isRelockingPose}
      onClick={onRelockPose}
    >
      <Crosshair size={14} aria-hidden="true" />
      {isRelockingPose ? 'Locking…' : 'Re-Lock Pose'}
    </button>
  );
}

export function ControlDock(props: ControlDockProps) {
  const relock = props.canRelockPose === true && props.onRelockPose !== undefined;
  return (
    <nav className="control-dock" aria-label="Camera studio controls">
      <LiveButton {...props} />
      <Divider />
      <DeviceButtons {...props} />
      <Divider />
      <CaptureButtons {...props} />
      <Divider />
      <OutputView {...props} />
      <Divider />
      {relock && (
        <>
          <RelockButton {...props} />
          <Divider />
        </>
      )}
      <button
        type="button"
        className="secondary-button dock-focus"
        aria-label="Enter distraction-free focus view"
        title="Distraction-Free Mode — hides all menus & buttons (Press F or Esc)"
        onClick={props.onEnterObsMode}
      >
        <Maximize2 size={14} aria-hidden="true" />
        Focus View
      </button>
    </nav>
  );
}
