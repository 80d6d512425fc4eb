import { Trash2, UploadCloud } from 'lucide-react';
import { useRef, type ChangeEvent, type KeyboardEvent } from 'react';
import { VOICE_CHOOSER_ACCEPT } from '../avatar_rules';
import type { InspectorProps } from '../inspector_props';
import { Section } from '../Section';
import { VOICE_PIPELINES, monitorBarColour, pipelineDescription, sampleTile } from './voice_tab_rules';

type Props = Pick<
  InspectorProps,
  | 'micLevels'
  | 'voiceMode'
  | 'onChangeVoiceMode'
  | 'voiceSample'
  | 'onUploadVoice'
  | 'onClearVoice'
  | 'onSyncVoiceToVps'
  | 'syncingVoice'
>;

function MicMonitor({ micLevels }: Pick<Props, 'micLevels'>) {
  return (
    <Section title="Live Mic Monitor" hint="Real-time input">
      <div className="mic-monitor" role="img" aria-label="Microphone audio level">
        {micLevels.map((level, index) => {
          const colour = monitorBarColour(level);
          return (
            <i
              key={index}
              style={{
                transform: `scaleY(${Math.min(1, Math.max(0, level))})`,
                ...(colour ? { background: colour } : {}),
              }}
            />
          );
        })}
      </div>
    </Section>
  );
}

function VoicePipelineChoice({ voiceMode, onChangeVoiceMode }: Pick<Props, 'voiceMode' | 'onChangeVoiceMode'>) {
  return (
    <Section title="Voice Pipeline" hint="Hot-swappable">
      <div className="segments" role="group" aria-label="Voice pipeline">
        {VOICE_PIPELINES.map(({ mode, label }) => (
          <button
            key={mode}
            type="button"
            className={voiceMode === mode ? 'segment active' : 'segment'}
            aria-pressed={voiceMode === mode}
            onClick={() => onChangeVoiceMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
      <p className="voice-pipeline-info">{pipelineDescription(voiceMode)}</p>
    </Section>
  );
}

function CustomVoice({ voiceSample, onUploadVoice, onClearVoice, onSyncVoiceToVps, syncingVoice }: Props) {
  const chooser = useRef<HTMLInputElement>(null);
  const player = useRef<HTMLAudioElement>(null);
  const tile = sampleTile(voiceSample);
  const choose = () => chooser.current?.click();
  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (file) onUploadVoice(file);
    event.target.value = '';
  };
  const keyed = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    choose();
  };
  const previewClip = () => {
    const audio = player.current;
    if (!audio) return;
    audio.currentTime = 0;
    // A clip the platform cannot play is simply not heard.
    Promise.resolve(audio.play()).catch(() => undefined);
  };
  const remove = voiceSample && (
    <button
      type="button"
      className="chip-button danger"
      aria-label="Remove voice sample"
      onClick={() => onClearVoice()}
    >
      <Trash2 size={12} aria-hidden="true" />
    </button>
  );
  return (
    <Section title="Upload Your Custom Voice" action={remove || undefined}>
      <input
        ref={chooser}
        type="file"
        accept={VOICE_CHOOSER_ACCEPT}
        hidden
        aria-label="Choose a voice sample"
        onChange={picked}
      />
      <div className="voice-drop-tile" role="button" tabIndex={0} onClick={choose} onKeyDown={keyed}>
        <UploadCloud size={18} aria-hidden="true" />
        <strong>{tile.title}</strong>
        <span>{tile.detail}</span>
      </div>
      {voiceSample && (
        <>
          <audio ref={player} src={voiceSample.url} preload="metadata" hidden />
          <div className="voice-sample-actions">
            <button type="button" className="secondary-button" onClick={previewClip}>
              Preview Clip
            </button>
            <button type="button" className="primary-button" disabled={syncingVoice} onClick={() => onSyncVoiceToVps()}>
              {syncingVoice ? 'Cloning…' : 'Clone & Activate'}
            </button>
          </div>
        </>
      )}
    </Section>
  );
}

/** The inspector's Voice tab: the mic monitor, the pipeline choice and the custom voice sample. */
export function VoiceTab(props: Props) {
  return (
    <>
      <MicMonitor micLevels={props.micLevels} />
      <VoicePipelineChoice voiceMode={props.voiceMode} onChangeVoiceMode={props.onChangeVoiceMode} />
      <CustomVoice {...props} />
    </>
  );
}
