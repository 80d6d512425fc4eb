import { CircleAlert, CircleCheck, Info } from 'lucide-react';
import { useStudio } from '../../core/controller/use_studio';
import type { ToastTone } from '../../core/controller/studio_state';

const GLYPHS: Record<ToastTone, { Icon: typeof Info; colour: string }> = {
  success: { Icon: CircleCheck, colour: '#30D158' },
  error: { Icon: CircleAlert, colour: '#FF453A' },
  info: { Icon: Info, colour: '#0A84FF' },
};

/** Notifications at the bottom left, oldest at the top; they cannot be dismissed by hand. */
export function ToastStack() {
  const toasts = useStudio((state) => state.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack" role="status" aria-live="polite" aria-atomic="true">
      {toasts.map((toast) => {
        const { Icon, colour } = GLYPHS[toast.tone];
        return (
          <div key={toast.id} className={`toast toast-${toast.tone}`} data-tone={toast.tone}>
            <Icon size={16} color={colour} aria-hidden="true" />
            <span>{toast.text}</span>
          </div>
        );
      })}
    </div>
  );
}
