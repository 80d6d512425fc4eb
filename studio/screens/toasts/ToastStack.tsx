import { CircleAlert, CircleCheck, Info } from 'lucide-react';
import { useLayoutEffect, useState } from 'react';
import { useController, useStudio } from '../../core/controller/use_studio';
import type { StudioController } from '../../core/controller/studio_controller';
import { SERVICE_SETUP_ID } from '../settings_drawer/ServiceSetup';
import type { Toast, ToastTone } from '../../core/controller/studio_state';
import { TOAST_EDGE_PX, toastStackBottom } from './toast_placement';

const GLYPHS: Record<ToastTone, { Icon: typeof Info; colour: string }> = {
  success: { Icon: CircleCheck, colour: '#30D158' },
  error: { Icon: CircleAlert, colour: '#FF453A' },
  info: { Icon: Info, colour: '#0A84FF' },
};

function measureBottom(): number {
  let dockTop: number | null = null;
  const blockTops: number[] = [];
  for (const element of document.querySelectorAll<HTMLElement>('[data-keep-clear]')) {
    const { top, height } = element.getBoundingClientRect();
    if (height === 0) continue;
    if (element.dataset.keepClear === 'dock') dockTop = top;
    else blockTops.push(top);
  }
  return toastStackBottom(window.innerHeight, dockTop, blockTops);
}

/** Follows the controls the stack must keep clear of as the window resizes, scrolls or rewraps. */
function useClearBottom(toasts: readonly Toast[]): number {
  const [bottom, setBottom] = useState(TOAST_EDGE_PX);
  useLayoutEffect(() => {
    const update = () => setBottom(measureBottom());
    update();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    document.querySelectorAll('[data-keep-clear]').forEach((element) => observer?.observe(element));
    window.addEventListener('resize', update);
    // Capturing, so that the stage column's own scrolling is seen too.
    document.addEventListener('scroll', update, { capture: true, passive: true });
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', update);
      document.removeEventListener('scroll', update, { capture: true });
    };
  }, [toasts]);
  return bottom;
}

/** Opens the settings drawer at the section that says where each key goes; it stays open until closed. */
function openServiceSetup(controller: StudioController): void {
  controller.openSettings();
  requestAnimationFrame(() => document.getElementById(SERVICE_SETUP_ID)?.scrollIntoView({ block: 'start' }));
}

function ToastList({ toasts }: { toasts: readonly Toast[] }) {
  const controller = useController();
  const bottom = useClearBottom(toasts);
  return (
    <div className="toast-stack" role="status" aria-live="polite" aria-atomic="true" style={{ bottom }}>
      {toasts.map((toast) => {
        const { Icon, colour } = GLYPHS[toast.tone];
        return (
          <div key={toast.id} className={`toast toast-${toast.tone}`} data-tone={toast.tone}>
            <Icon size={16} color={colour} aria-hidden="true" />
            <span>
              {toast.text}
              {toast.action === 'service-setup' && (
                <button type="button" className="toast-action" onClick={() => openServiceSetup(controller)}>
                  How to set up
                </button>
              )}
            </span>
          </div>
        );
      })}
    </div>
  );
}

/** Notifications at the bottom left, oldest at the top; they cannot be dismissed by hand. */
export function ToastStack() {
  const toasts = useStudio((state) => state.toasts);
  if (toasts.length === 0) return null;
  return <ToastList toasts={toasts} />;
}
