import { Download, Film, Languages, RotateCcw } from 'lucide-react';
import { useRef, type RefObject } from 'react';
import {
  STYLE_THEMES,
  clipChipText,
  displayedClip,
  downloadName,
  selectedModel,
  type ScreenState,
} from './screen_rules';
import type { TalkingVideoSession } from './screen_session';

interface Props {
  session: TalkingVideoSession;
  state: ScreenState;
  portraitInput: RefObject<HTMLInputElement | null>;
}

function EmptyState({ portraitInput }: Pick<Props, 'portraitInput'>) {
  return (
    <div className="tv-empty">
      <Film size={34} aria-hidden="true" />
      <h2>Image to Video Pro Studio</h2>
      <p>
        Pick a portrait, choose between <strong>OmniHuman v1.5</strong>, <strong>Kling AI Avatar v2</strong>,{' '}
        <strong>Alibaba Wan 3.0</strong>, or <strong>Seedance 2.5</strong>, set your aspect ratio, style, and voice
        accent, then generate.
      </p>
      <button type="button" className="primary-button" onClick={() => portraitInput.current?.click()}>
        Upload Portrait Photo
      </button>
    </div>
  );
}

export function PlayerColumn({ session, state, portraitInput }: Props) {
  const video = useRef<HTMLVideoElement | null>(null);
  const clip = displayedClip(state);
  const portrait = state.portrait;
  const styleLabel = STYLE_THEMES.find((style) => style.id === state.styleTheme)?.label ?? state.styleTheme;
  return (
    <section className="tv-player-column" aria-label="Generated Video Player">
      <div className="tv-frame">
        {clip ? (
          <>
            {/* A new element per clip, so one clip's playback never carries over to the next. */}
            <video key={clip.id} ref={video} className="tv-video" src={clip.videoUrl} controls autoPlay playsInline />
            <span className="tv-tag left">{clip.mode === 'cloud-fal' ? clip.model : 'Studio Preview Render'}</span>
            {clip.voiceProvider && <span className="tv-tag right">{clip.voiceProvider}</span>}
          </>
        ) : portrait ? (
          <div className="tv-ready">
            <img src={portrait.dataUrl} alt="" />
            <div className="tv-ready-overlay">
              <Film size={26} aria-hidden="true" />
              <strong>
                {selectedModel(state).label} Ready ({state.aspectRatio})
              </strong>
              <span>{`${state.accent.accentLabel} · ${styleLabel} · ${state.motionIntensity} motion.`}</span>
            </div>
          </div>
        ) : (
          <EmptyState portraitInput={portraitInput} />
        )}
      </div>
      {clip && (
        <div className="tv-output-bar">
          <span className="tv-output-meta">
            <Languages size={14} aria-hidden="true" />
            {clip.targetLang
              ? `Translated to ${clip.targetLang}`
              : clip.notice
                ? 'Original Script (not translated)'
                : 'Original Script'}
            {` · ${clip.durationSec.toFixed(1)}s`}
          </span>
          <span className="tv-output-text">{clip.spokenText}</span>
          <button type="button" className="secondary-button" onClick={() => session.replay(video.current)}>
            <RotateCcw size={14} aria-hidden="true" />
            Replay
          </button>
          <a
            className="primary-button"
            href={clip.videoUrl}
            download={downloadName(clip)}
            onClick={(event) => {
              if (!session.noteDownload(clip)) event.preventDefault();
            }}
          >
            <Download size={14} aria-hidden="true" />
            Download .{clip.videoExt}
          </a>
        </div>
      )}
      {clip?.notice && (
        <p className="tv-notice" role="note">
          {clip.notice}
        </p>
      )}
      {state.clips.length > 0 && (
        <div className="tv-session">
          <span className="tv-hint">Session Generations ({state.clips.length})</span>
          <div className="tv-session-row">
            {state.clips.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className={entry.id === clip?.id ? 'tv-session-chip active' : 'tv-session-chip'}
                aria-pressed={entry.id === clip?.id}
                onClick={() => session.selectClip(entry.id)}
              >
                <img src={entry.imageDataUrl} alt="" />
                <span>{clipChipText(entry)}</span>
              </button>
            ))}
          </div>
        </div>
      )}
    </section>
  );
}
