import { Trash2, Upload } from 'lucide-react';
import { useRef, type ChangeEvent } from 'react';
import { accentGroupsFor, findAccentById, genderCounterpart, type VoiceGender } from '../../core/catalogues/accents';
import {
  CUSTOM_VOICE_KEY,
  VOICE_CHOOSER_ACCEPT,
  previewState,
  voiceCardHeading,
  voiceUploadButton,
} from './avatar_rules';
import { PreviewIcon } from './FeaturedAvatars';
import type { InspectorProps } from './inspector_props';

const GENDERS: readonly { gender: VoiceGender; label: string }[] = [
  { gender: 'female', label: 'Female' },
  { gender: 'male', label: 'Male' },
];

function VoicePicker({ selectedRegionalVoice, onSelectRegionalVoice }: InspectorProps) {
  return (
    <select
      className="inspector-select"
      aria-label="Regional voice accent"
      value={selectedRegionalVoice.id}
      onChange={(event) => {
        const accent = findAccentById(event.target.value);
        if (accent) onSelectRegionalVoice(accent);
      }}
    >
      {accentGroupsFor(selectedRegionalVoice.gender).map(({ group, accents }) => (
        <optgroup key={group} label={group}>
          {accents.map((accent) => (
            <option key={accent.id} value={accent.id}>
              {accent.accentLabel}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}

function VoiceClipButton(props: InspectorProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const button = voiceUploadButton(props.selectedRegionalVoice, props.voiceSample !== null);
  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (file) {
      props.onUploadVoice(file);
      props.onChangeTab('voice');
    }
    event.target.value = '';
  };
  return (
    <>
      <input
        ref={chooser}
        type="file"
        accept={VOICE_CHOOSER_ACCEPT}
        hidden
        aria-label="Choose a voice clip"
        onChange={picked}
      />
      <button type="button" className="chip-button" title={button.tooltip} onClick={() => chooser.current?.click()}>
        <Upload size={12} aria-hidden="true" />
        {button.label}
      </button>
    </>
  );
}

/** The voice of the uploaded portraits: gender, regional accent, preview and an own clip. */
export function AvatarVoiceCard(props: InspectorProps) {
  const voice = props.selectedRegionalVoice;
  const preview = previewState(CUSTOM_VOICE_KEY, props.playingVoiceKey, props.loadingVoiceKey);
  const playing = props.playingVoiceKey === CUSTOM_VOICE_KEY;
  const sample = props.voiceSample;
  return (
    <div className="voice-card">
      <h4>{voiceCardHeading(props.uploadedAvatars, props.activeAvatarId)}</h4>
      <div className="segments compact" role="group" aria-label="Avatar voice gender">
        {GENDERS.map(({ gender, label }) => (
          <button
            key={gender}
            type="button"
            className={voice.gender === gender ? 'segment active' : 'segment'}
            aria-pressed={voice.gender === gender}
            onClick={() => props.onSelectRegionalVoice(genderCounterpart(voice, gender))}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="voice-card-row">
        <VoicePicker {...props} />
        <button
          type="button"
          className="chip-button"
          title={`Play ${voice.accentLabel}`}
          onClick={() => props.onPlayUploadedVoice()}
        >
          <PreviewIcon state={preview} size={12} />
          {playing ? 'Stop' : 'Play'}
        </button>
      </div>
      <div className="voice-card-row">
        <VoiceClipButton {...props} />
        {sample && (
          <button
            type="button"
            className="chip-button danger"
            title="Remove custom voice"
            aria-label="Remove custom voice"
            onClick={() => props.onClearVoice()}
          >
            <Trash2 size={12} aria-hidden="true" />
          </button>
        )}
      </div>
      {sample && (
        <p className="voice-card-note">
          Custom voice active ({sample.name.slice(0, 22)}) — open <strong>Voice</strong> tab to clone live.
        </p>
      )}
    </div>
  );
}
