import { Clapperboard, ImagePlus, Trash2 } from 'lucide-react';
import { useRef, type RefObject } from 'react';
import { PERSONAS } from '../core/catalogues/personas';
import { thumbnailUrl } from '../core/catalogues/thumbnails';
import { TalkingVideoLimits } from './models';
import { DropZone } from './DropZone';
import type { ScreenState, StudioInputs } from './screen_rules';
import type { TalkingVideoSession } from './screen_session';

interface Props {
  session: TalkingVideoSession;
  state: ScreenState;
  studioAvatar: StudioInputs['studioAvatar'];
  portraitInput: RefObject<HTMLInputElement | null>;
}

function ReferenceBlock({ session, state }: Pick<Props, 'session' | 'state'>) {
  const input = useRef<HTMLInputElement | null>(null);
  const clip = state.reference;
  return (
    <div className="tv-reference">
      <div className="tv-row">
        <span className="tv-label">Reference Motion Video (Optional)</span>
        {clip ? (
          <button
            type="button"
            className="icon-button small"
            aria-label="Remove reference video"
            onClick={() => session.removeReference()}
          >
            <Trash2 size={14} aria-hidden="true" />
          </button>
        ) : (
          <span className="tv-hint">Max {TalkingVideoLimits.maxRefVideoSeconds}s · MP4/WebM</span>
        )}
      </div>
      <DropZone
        accept="video/mp4,video/webm,video/quicktime"
        typePrefix="video/"
        inputRef={input}
        label={clip ? clip.name : 'Upload reference motion video'}
        className={clip ? 'tv-drop has-clip' : 'tv-drop'}
        onFile={(file) => void session.attachReference(file)}
      >
        {clip ? (
          <video className="tv-drop-thumb" src={clip.previewUrl} muted loop autoPlay playsInline />
        ) : (
          <Clapperboard size={22} aria-hidden="true" />
        )}
        <div className="tv-drop-text">
          <strong>{clip ? clip.name : 'Upload reference motion video'}</strong>
          <span>
            {clip
              ? `${clip.durationSec.toFixed(1)}s · ${clip.sizeMb.toFixed(1)} MB · Portrait copies this motion`
              : 'Optional · Make your image copy actions from a 5-15s clip (Kling v4, Wan 3.0, Seedance 2.5)'}
          </span>
        </div>
      </DropZone>
    </div>
  );
}

export function PortraitSection({ session, state, studioAvatar, portraitInput }: Props) {
  const portrait = state.portrait;
  return (
    <section className="tv-section">
      <div className="tv-section-head">
        <h3>1. Avatar / Portrait Image</h3>
        <div className="tv-head-actions">
          {studioAvatar && portrait?.dataUrl !== studioAvatar.dataUrl && (
            <button type="button" className="link-button" onClick={() => session.useStudioAvatar()}>
              Use Studio Avatar
            </button>
          )}
          {portrait && (
            <button
              type="button"
              className="icon-button small"
              aria-label="Remove portrait"
              onClick={() => session.removePortrait()}
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
      <DropZone
        accept="image/png,image/jpeg,image/webp"
        typePrefix="image/"
        inputRef={portraitInput}
        label={portrait ? portrait.name : 'Upload portrait photo'}
        className="tv-drop"
        onFile={(file) => void session.loadPortraitFile(file)}
      >
        {portrait ? (
          <img className="tv-drop-thumb" src={portrait.dataUrl} alt="Uploaded portrait" />
        ) : (
          <ImagePlus size={22} aria-hidden="true" />
        )}
        <div className="tv-drop-text">
          <strong>{portrait ? portrait.name : 'Upload portrait photo'}</strong>
          <span>
            {portrait ? 'Click or drop a new image to swap' : 'PNG, JPG, or WebP · front-facing portrait works best'}
          </span>
        </div>
      </DropZone>
      <div className="tv-quick-portraits" role="group" aria-label="Quick studio portraits">
        {PERSONAS.map((persona) => (
          <button
            key={persona.id}
            type="button"
            title={`Use ${persona.name} (${persona.role})`}
            className={portrait?.id === persona.id ? 'tv-quick active' : 'tv-quick'}
            aria-pressed={portrait?.id === persona.id}
            onClick={() => void session.pickQuickPortrait(persona)}
          >
            <img src={thumbnailUrl(persona.imageUrl)} alt="" />
            <span>{persona.name.split(/\s+/)[0]}</span>
          </button>
        ))}
      </div>
      <ReferenceBlock session={session} state={state} />
    </section>
  );
}
