// The toolbar under the stage: the virtual-background pill that opens the switcher, then one pill
// per style effect.

import { Image, Wand2 } from 'lucide-react';
import { LOOK_EFFECTS } from '../../core/catalogues/effects';
import { backgroundLabel } from '../../core/controller/derived';
import { useController, useStudio } from '../../core/controller/use_studio';

function BackgroundPill() {
  const controller = useController();
  const enabled = useStudio((state) => state.backgroundEnabled);
  const open = useStudio((state) => state.backgroundSwitcherOpen);
  const busy = useStudio((state) => state.backgroundBusy);
  const label = useStudio(backgroundLabel);
  const active = enabled || open;
  return (
    <button
      type="button"
      className={active ? 'fx-pill background-pill active' : 'fx-pill background-pill'}
      aria-pressed={active}
      aria-expanded={open}
      title="Optional virtual background switcher (Off by default — keeps your real room until enabled)"
      disabled={busy}
      onClick={() => controller.toggleBackgroundSwitcher()}
    >
      <Image size={14} aria-hidden="true" />
      {busy ? 'Applying BG…' : `Background: ${label}`}
    </button>
  );
}

export function QuickEffectsBar() {
  const controller = useController();
  const effectId = useStudio((state) => state.effectId);
  return (
    <div className="quick-effects" role="toolbar" aria-label="Quick live effects and virtual background">
      <BackgroundPill />
      <span className="quick-effects-label">
        <Wand2 size={14} aria-hidden="true" />
        Effects
      </span>
      {LOOK_EFFECTS.map((effect) => (
        <button
          key={effect.id}
          type="button"
          className={effect.id === effectId ? 'fx-pill active' : 'fx-pill'}
          aria-pressed={effect.id === effectId}
          title={`${effect.name} (${effect.shortcut})`}
          onClick={() => void controller.selectEffect(effect)}
        >
          <span className="fx-dot" style={{ background: effect.swatch }} aria-hidden="true" />
          {effect.name}
        </button>
      ))}
    </div>
  );
}
