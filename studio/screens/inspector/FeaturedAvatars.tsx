import { Check, LoaderCircle, Play, Square, Volume2 } from 'lucide-react';
import { PERSONAS, type Persona } from '../../core/catalogues/personas';
import { thumbnailUrl } from '../../core/catalogues/thumbnails';
import { isPresetSelected, voiceBar, type PreviewState } from './avatar_rules';
import type { InspectorProps } from './inspector_props';
import { Section } from './Section';

export function PreviewIcon({ state, size = 13 }: { state: PreviewState; size?: number }) {
  if (state === 'loading') return <LoaderCircle size={size} className="spin" aria-hidden="true" />;
  if (state === 'playing') return <Square size={size} aria-hidden="true" />;
  return <Play size={size} aria-hidden="true" />;
}

function Equaliser() {
  return (
    <span className="equaliser" aria-hidden="true">
      <i />
      <i />
      <i />
    </span>
  );
}

type Props = Pick<
  InspectorProps,
  'selectedPresetId' | 'activeAvatarId' | 'onSelectPreset' | 'onPlayPresetVoice' | 'playingVoiceKey' | 'loadingVoiceKey'
>;

function PersonaCard({ persona, ...props }: Props & { persona: Persona }) {
  const selected = isPresetSelected(persona, props.selectedPresetId, props.activeAvatarId);
  const bar = voiceBar(persona, props.playingVoiceKey, props.loadingVoiceKey);
  return (
    <div className={selected ? 'persona-card selected' : 'persona-card'}>
      <button
        type="button"
        className="persona-picture"
        aria-pressed={selected}
        onClick={() => props.onSelectPreset(persona)}
      >
        <img src={thumbnailUrl(persona.imageUrl)} alt={persona.name} loading="lazy" />
        <span className="persona-caption">
          <strong>{persona.name}</strong>
          <small>{persona.role}</small>
        </span>
        {selected && <Check className="tile-check" size={14} aria-label="Selected" />}
      </button>
      <button
        type="button"
        className={`voice-bar voice-bar-${bar.state}`}
        title={bar.tooltip}
        onClick={() => props.onPlayPresetVoice(persona)}
      >
        <PreviewIcon state={bar.state} size={12} />
        <span>{bar.label}</span>
        {bar.equaliser ? <Equaliser /> : <Volume2 size={12} className="voice-bar-trail" aria-hidden="true" />}
      </button>
    </div>
  );
}

export function FeaturedAvatars(props: Props) {
  return (
    <Section title="Featured Avatars" hint="Select & play voice">
      <div className="persona-grid">
        {PERSONAS.map((persona) => (
          <PersonaCard key={persona.id} persona={persona} {...props} />
        ))}
      </div>
    </Section>
  );
}
