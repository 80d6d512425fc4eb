import { LoaderCircle, Play, Sparkles, Square } from 'lucide-react';
import { SPOKEN_LANGUAGES } from '../core/catalogues/languages';
import type { ProviderAvailability } from '../core/backend/provider_availability';
import type { VoiceSample } from '../voice/voice_sample';
import {
  SAMPLE_SCRIPTS,
  accentsOfGender,
  generateDisabled,
  infoStrip,
  isReferenceMode,
  lengthText,
  scriptHint,
  scriptLimit,
  selectedModel,
  templateChipText,
  type ScreenState,
} from './screen_rules';
import type { TalkingVideoSession } from './screen_session';

interface Props {
  session: TalkingVideoSession;
  state: ScreenState;
}

function LanguageSelect({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="tv-field">
      <span className="tv-label">{label}</span>
      <select value={value} onChange={(event) => onChange(event.target.value)}>
        {SPOKEN_LANGUAGES.map((language) => (
          <option key={language.label} value={language.label}>
            {language.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function VoiceSection({ session, state, voiceSample }: Props & { voiceSample: VoiceSample | null }) {
  const accent = state.accent;
  const cloned = state.useClonedVoice;
  return (
    <section className="tv-section">
      <div className="tv-section-head">
        <h3>4. Voice Skin & Lip-Sync</h3>
      </div>
      <div className="tv-aspects" role="group" aria-label="Voice gender">
        {(['female', 'male'] as const).map((gender) => {
          const active = !cloned && accent.gender === gender;
          return (
            <button
              key={gender}
              type="button"
              aria-pressed={active}
              className={active ? 'tv-choice active' : 'tv-choice'}
              onClick={() => session.chooseGender(gender)}
            >
              {gender === 'female' ? 'Female' : 'Male'}
            </button>
          );
        })}
      </div>
      {voiceSample?.remoteVoiceId && (
        <label className="tv-check">
          <input
            type="checkbox"
            checked={cloned}
            onChange={(event) => session.update({ useClonedVoice: event.target.checked })}
          />
          Use my uploaded custom cloned voice ({voiceSample.name.slice(0, 16)})
        </label>
      )}
      {!cloned && (
        <div className="tv-row">
          <select
            aria-label="Voice regional accent"
            value={accent.id}
            onChange={(event) => session.chooseAccent(event.target.value)}
          >
            {accentsOfGender(accent.gender).map((row) => (
              <option key={row.id} value={row.id}>
                {row.accentLabel}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="tv-audition"
            title={`Audition ${accent.accentLabel} before generating`}
            onClick={() => void session.toggleAudition()}
          >
            {state.auditionLoading ? (
              <LoaderCircle size={14} className="spin" aria-hidden="true" />
            ) : state.auditionPlaying ? (
              <Square size={14} aria-hidden="true" />
            ) : (
              <Play size={14} aria-hidden="true" />
            )}
            {state.auditionPlaying ? 'Stop' : 'Play'}
          </button>
        </div>
      )}
      <label className="tv-check">
        <input
          type="checkbox"
          checked={state.translateFirst}
          onChange={(event) => session.update({ translateFirst: event.target.checked })}
        />
        Translate script before speaking
      </label>
      {state.translateFirst && (
        <div className="tv-row">
          <LanguageSelect
            label="Script Language"
            value={state.sourceLang}
            onChange={(sourceLang) => session.update({ sourceLang })}
          />
          <LanguageSelect
            label="Spoken Output"
            value={state.targetLang}
            onChange={(targetLang) => session.update({ targetLang })}
          />
        </div>
      )}
    </section>
  );
}

export function ScriptSection({ session, state, availability }: Props & { availability: ProviderAvailability }) {
  const reference = isReferenceMode(state);
  const strip = infoStrip(state, availability);
  return (
    <section className="tv-section">
      <div className="tv-section-head">
        <h3>5. {reference ? 'Scene Prompt & Action' : 'Spoken Script / Direction'}</h3>
        <span className="tv-hint">{scriptHint(state)}</span>
      </div>
      <textarea
        className="tv-script"
        aria-label="Script"
        value={state.scriptText}
        maxLength={scriptLimit(state)}
        placeholder={
          reference
            ? 'Describe any extra action, lighting, or dialogue while your portrait follows the reference video...'
            : 'Type the exact words you want the person/character in the image to speak (max ~25 seconds)...'
        }
        onChange={(event) => session.setScript(event.target.value)}
      />
      <div className="tv-templates">
        {SAMPLE_SCRIPTS.map((_, index) => (
          <button key={index} type="button" className="tv-chip" onClick={() => session.applyTemplate(index)}>
            {templateChipText(index)}
          </button>
        ))}
      </div>
      <label className="tv-check">
        <input
          type="checkbox"
          checked={state.burnCaptions}
          onChange={(event) => session.update({ burnCaptions: event.target.checked })}
        />
        Burn synced subtitles on local preview
      </label>
      <p className={strip.ready ? 'tv-info ready' : 'tv-info'}>{strip.text}</p>
    </section>
  );
}

export function GenerateBar({ session, state }: Props) {
  const progress = state.renderProgress;
  return (
    // Marked like the live dock, so the toast stack sits above it and never takes its clicks.
    <div className="tv-generate" data-keep-clear="dock">
      <button
        type="button"
        className="primary-button tv-generate-button"
        disabled={generateDisabled(state)}
        onClick={() => void session.generate()}
      >
        {state.generating ? (
          <>
            <LoaderCircle size={16} className="spin" aria-hidden="true" />
            {state.stageText || 'Generating Video…'}
          </>
        ) : (
          <>
            <Sparkles size={16} aria-hidden="true" />
            {`Generate ${lengthText(state)} · ${selectedModel(state).label}`}
          </>
        )}
      </button>
      {state.generating && progress !== null && (
        <div className="tv-progress">
          <progress max={100} value={Math.round(progress * 100)} aria-label="Preview render progress" />
          <span className="tv-progress-text">{Math.round(progress * 100)}%</span>
          <button type="button" className="secondary-button" onClick={() => session.cancelRender()}>
            Cancel
          </button>
        </div>
      )}
    </div>
  );
}
