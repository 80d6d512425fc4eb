import { ShieldCheck, SlidersHorizontal } from 'lucide-react';
import { TalkingVideoLimits } from './models';
import {
  ASPECT_RATIOS,
  MOTION_INTENSITIES,
  STYLE_THEMES,
  TALKING_VIDEO_MODELS,
  engineHint,
  formatHint,
  isMotionMode,
  modelDisabled,
  modelPill,
  type ScreenState,
} from './screen_rules';
import type { TalkingVideoSession } from './screen_session';
import type { MotionIntensity } from './generation';

interface Props {
  session: TalkingVideoSession;
  state: ScreenState;
}

export function EngineSection({ session, state }: Props) {
  const hasClip = state.reference !== null;
  return (
    <section className="tv-section">
      <div className="tv-section-head">
        <h3>2. AI Video Engine</h3>
        <span className="tv-hint">{engineHint(state)}</span>
      </div>
      <div className="tv-models" role="radiogroup" aria-label="Video generation model">
        {TALKING_VIDEO_MODELS.map((model) => {
          const disabled = modelDisabled(model, hasClip);
          const checked = model.id === state.modelId;
          return (
            <button
              key={model.id}
              type="button"
              role="radio"
              aria-checked={checked}
              aria-disabled={disabled}
              disabled={disabled}
              className={`tv-model${checked ? ' active' : ''}${disabled ? ' dimmed' : ''}`}
              onClick={() => session.selectModel(model.id)}
            >
              <span className="tv-model-head">
                <strong>{model.label}</strong>
                <span className={`tv-pill mode-${model.mode}`}>{modelPill(model, hasClip)}</span>
              </span>
              <span className="tv-model-tagline">
                {disabled ? 'Portrait + audio lip-sync only (remove reference video to use)' : model.tagline}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}

export function FormatSection({ session, state }: Props) {
  const motion = isMotionMode(state);
  return (
    <section className="tv-section">
      <div className="tv-section-head">
        <h3>
          <SlidersHorizontal size={14} aria-hidden="true" /> 3. Format, Style & Length Cap
        </h3>
        <span className="tv-hint">{formatHint(state)}</span>
      </div>
      <div className="tv-aspects" role="group" aria-label="Video aspect ratio">
        {ASPECT_RATIOS.map((aspect) => (
          <button
            key={aspect.id}
            type="button"
            aria-pressed={state.aspectRatio === aspect.id}
            className={state.aspectRatio === aspect.id ? 'tv-choice active' : 'tv-choice'}
            onClick={() => session.update({ aspectRatio: aspect.id })}
          >
            {aspect.label}
            <small>{aspect.hint}</small>
          </button>
        ))}
      </div>
      <div className="tv-styles" role="group" aria-label="Visual style theme">
        {STYLE_THEMES.map((style) => (
          <button
            key={style.id}
            type="button"
            aria-pressed={state.styleTheme === style.id}
            className={state.styleTheme === style.id ? 'tv-chip active' : 'tv-chip'}
            onClick={() => session.update({ styleTheme: style.id })}
          >
            {style.label}
          </button>
        ))}
      </div>
      <label className="tv-field">
        <span className="tv-label">Expression & Motion</span>
        <select
          value={state.motionIntensity}
          onChange={(event) => session.update({ motionIntensity: event.target.value as MotionIntensity })}
        >
          {MOTION_INTENSITIES.map((motionRow) => (
            <option key={motionRow.value} value={motionRow.value}>
              {motionRow.label}
            </option>
          ))}
        </select>
      </label>
      {motion ? (
        <div className="tv-field">
          <div className="tv-row">
            <span className="tv-label">Clip Length (Standard Safety Cap)</span>
            <span className="tv-hint">Seconds, not minutes</span>
          </div>
          <div className="tv-aspects" role="group" aria-label="Clip duration in seconds">
            {([5, 10] as const).map((seconds) => (
              <button
                key={seconds}
                type="button"
                aria-pressed={state.clipLength === seconds}
                className={state.clipLength === seconds ? 'tv-choice active' : 'tv-choice'}
                onClick={() => session.update({ clipLength: seconds })}
              >
                {seconds === 5 ? '5 seconds' : '10 seconds (Max)'}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <div className="tv-cap-banner">
          <ShieldCheck size={16} aria-hidden="true" />
          <span>
            Standard safety cap: at most {TalkingVideoLimits.maxLipSyncSeconds} seconds and{' '}
            {TalkingVideoLimits.maxLipSyncChars} characters per lip-sync render.
          </span>
        </div>
      )}
    </section>
  );
}
