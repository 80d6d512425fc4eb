// The 16:9 stage: the empty state with its start button until a session is live, then the AI
// output video (or, on request, the raw camera) with its corner tag, and the REC badge.

import { Camera, Sparkles } from 'lucide-react';
import { useCallback, type RefObject } from 'react';
import type { EngineMode, ViewMode } from '../../core/controller/studio_state';
import { recordingTimeText } from './recording_time';

export interface StageViewProps {
  rawStream: MediaStream | null;
  aiStream: MediaStream | null;
  isLive: boolean;
  isConnecting: boolean;
  isRecording: boolean;
  recordSeconds: number;
  mirror: boolean;
  viewMode: ViewMode;
  engineMode: EngineMode;
  obsMode: boolean;
  onStartLive: () => void;
  aiVideoRef: RefObject<HTMLVideoElement | null>;
}

/** Gives the element its stream and starts it; a refusal to play is not an error here. */
function attach(video: HTMLVideoElement | null, stream: MediaStream | null): void {
  if (!video) return;
  if (video.srcObject !== stream) video.srcObject = stream;
  if (!stream) return;
  try {
    const playing = video.play() as Promise<void> | undefined;
    playing?.catch(() => {});
  } catch {
    // Playback refused: the element stays as it is.
  }
}

function EmptyStage({ isConnecting, onStartLive }: Pick<StageViewProps, 'isConnecting' | 'onStartLive'>) {
  return (
    <div className="stage-empty">
      <div className="stage-empty-glyph">
        <Camera size={28} aria-hidden="true" />
      </div>
      <h2>Studio Camera Ready</h2>
      <p>
        Pick a featured avatar portrait or upload your own photo on the right, choose an effect, and start your live AI
        camera stream.
      </p>
      <button type="button" className="primary-button stage-start" disabled={isConnecting} onClick={onStartLive}>
        <Sparkles size={16} aria-hidden="true" />
        {isConnecting ? 'Starting Camera…' : 'Start Live Camera'}
      </button>
    </div>
  );
}

export function cornerTag(showRaw: boolean, engineMode: EngineMode): string {
  if (showRaw) return 'Original Camera';
  return engineMode === 'decart' ? 'Cloud HD Live Output' : 'Demo Preview';
}

export function StageView(props: StageViewProps) {
  const { rawStream, aiStream, isLive, isRecording, recordSeconds, mirror, viewMode, engineMode, obsMode, aiVideoRef } =
    props;
  const showRaw = viewMode === 'original' && !obsMode && rawStream !== null;

  // Callback refs: a video element gets its stream whenever it is (re)created — the raw one comes
  // back after the focus view with no stream, live flag or view mode changed — and when the stream
  // changes.
  const aiVideo = useCallback(
    (video: HTMLVideoElement | null) => {
      aiVideoRef.current = video;
      attach(video, aiStream);
    },
    [aiVideoRef, aiStream],
  );
  const rawVideo = useCallback((video: HTMLVideoElement | null) => attach(video, rawStream), [rawStream]);

  // Mirroring is for the user's own camera; the synthetic stage shown without one has text in it.
  const videoClass = mirror && rawStream !== null ? 'stage-video mirrored' : 'stage-video';
  return (
    <div className={obsMode ? 'stage-frame stage-frame-full' : 'stage-frame'} data-slot="stage">
      {isLive ? (
        <>
          <video ref={aiVideo} className={videoClass} autoPlay playsInline muted hidden={showRaw} data-stream="ai" />
          {showRaw && <video ref={rawVideo} className={videoClass} autoPlay playsInline muted data-stream="raw" />}
          {!obsMode && <div className="stage-tag">{cornerTag(showRaw, engineMode)}</div>}
        </>
      ) : (
        <EmptyStage isConnecting={props.isConnecting} onStartLive={props.onStartLive} />
      )}
      {isRecording && !obsMode && (
        <div className="rec-badge">
          <span className="rec-pulse" aria-hidden="true" />
          {`REC ${recordingTimeText(recordSeconds)}`}
        </div>
      )}
    </div>
  );
}
