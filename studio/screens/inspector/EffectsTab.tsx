import { LOOK_EFFECTS } from '../../core/catalogues/effects';
import type { InspectorProps } from './inspector_props';
import { Section } from './Section';

function EffectCards({ selectedEffectId, onSelectEffect }: InspectorProps) {
  return (
    <div className="effect-cards">
      {LOOK_EFFECTS.map((effect) => {
        const selected = effect.id === selectedEffectId;
        return (
          <button
            key={effect.id}
            type="button"
            className={selected ? 'effect-card selected' : 'effect-card'}
            aria-pressed={selected}
            onClick={() => onSelectEffect(effect)}
          >
            <span className="effect-dot" style={{ background: effect.swatch }} aria-hidden="true" />
            <span className="effect-name">{effect.name}</span>
            <kbd className="key-cap">{effect.shortcut}</kbd>
            <span className="effect-description">{effect.description}</span>
          </button>
        );
      })}
    </div>
  );
}

function PromptBox({ prompt, onChangePrompt, onApplyPrompt, isLive }: InspectorProps) {
  return (
    <>
      <textarea
        className="prompt-box"
        aria-label="Custom scene and outfit prompt"
        value={prompt}
        placeholder="Describe any live look, outfit, lighting, or background..."
        rows={4}
        onChange={(event) => onChangePrompt(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
          event.preventDefault();
          onApplyPrompt();
        }}
      />
      <button type="button" className="primary-button wide" onClick={() => onApplyPrompt()}>
        {isLive ? 'Apply Effect Live' : 'Save Look for Stream'}
      </button>
    </>
  );
}

export function EffectsTab(props: InspectorProps) {
  return (
    <>
      <Section title="Live Transform Effects" hint="Press Alt + 0–6">
        <EffectCards {...props} />
      </Section>
      <Section title="Custom Scene & Outfit Prompt" hint="Ctrl + Enter">
        <PromptBox {...props} />
      </Section>
    </>
  );
}
