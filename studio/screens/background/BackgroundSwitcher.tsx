// The virtual-background switcher, shown while open: "Off", the scene categories, an uploaded room
// photo, and the current category's scene chips. Everything that changes the background waits
// while a change is being applied.

import { Upload } from 'lucide-react';
import { useRef } from 'react';
import { SCENE_CATEGORIES, scenesOf } from '../../core/catalogues/scenes';
import { useController, useStudio } from '../../core/controller/use_studio';

function UploadButton({ busy }: { busy: boolean }) {
  const controller = useController();
  const input = useRef<HTMLInputElement>(null);
  const enabled = useStudio((state) => state.backgroundEnabled);
  const custom = useStudio((state) => state.customBackground);
  return (
    <>
      <button
        type="button"
        className={enabled && custom ? 'primary-button bg-upload' : 'secondary-button bg-upload'}
        title="Upload any office, house, or luxury room photo as your live background"
        disabled={busy}
        onClick={() => input.current?.click()}
      >
        <Upload size={14} aria-hidden="true" />
        {custom ? `Custom: ${custom.name.slice(0, 12)}` : 'Upload Room Photo'}
      </button>
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        aria-label="Room photo file"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) void controller.uploadCustomBackground(file);
        }}
      />
    </>
  );
}

/**
 * The switcher opens under the stage, which at common window heights is below the fold and under the
 * dock; it is brought into view as it appears (its scroll margin keeps it clear of a pinned dock).
 */
function revealOnOpen(element: HTMLElement | null): void {
  element?.scrollIntoView?.({ block: 'nearest' });
}

export function BackgroundSwitcher() {
  const controller = useController();
  const open = useStudio((state) => state.backgroundSwitcherOpen);
  const enabled = useStudio((state) => state.backgroundEnabled);
  const busy = useStudio((state) => state.backgroundBusy);
  const category = useStudio((state) => state.sceneCategory);
  const sceneId = useStudio((state) => state.sceneId);
  const hasCustom = useStudio((state) => state.customBackground !== null);
  if (!open) return null;
  return (
    <section className="background-switcher" aria-label="Virtual background categories" ref={revealOnOpen}>
      <div className="bg-head">
        <div className="bg-categories">
          <button
            type="button"
            className={enabled ? 'secondary-button bg-off' : 'primary-button bg-off'}
            disabled={busy}
            onClick={() => void controller.setBackgroundEnabled(false)}
          >
            Off (Real Room)
          </button>
          {SCENE_CATEGORIES.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              className={id === category ? 'fx-pill active' : 'fx-pill'}
              aria-pressed={id === category}
              onClick={() => controller.setSceneCategory(id)}
            >
              {label}
            </button>
          ))}
        </div>
        <UploadButton busy={busy} />
      </div>
      <div className="bg-chips">
        {scenesOf(category).map((scene) => {
          const active = enabled && !hasCustom && scene.id === sceneId;
          return (
            <button
              key={scene.id}
              type="button"
              className={active ? 'scene-chip active' : 'scene-chip'}
              aria-pressed={active}
              disabled={busy}
              onClick={() => void controller.chooseScene(scene)}
            >
              <span className="scene-dot" style={{ background: scene.swatch }} aria-hidden="true" />
              {scene.name}
            </button>
          );
        })}
      </div>
    </section>
  );
}
