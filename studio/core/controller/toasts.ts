// Notifications: the newest three are kept, and each leaves 3400 ms after it arrived.

import type { Toast, ToastTone } from './studio_state';

export const TOAST_LIMIT = 3;
export const TOAST_LIFETIME_MS = 3400;

export function makeToast(text: string, tone: ToastTone, nowMs: number, random: () => number): Toast {
  return { id: `${nowMs}-${Math.floor(random() * 1e9)}`, text, tone };
}

/** The two most recent earlier toasts plus the new one. */
export function withToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.slice(-(TOAST_LIMIT - 1)), toast];
}

/** Removes that very toast; ids made in the same millisecond may in principle repeat. */
export function withoutToast(list: readonly Toast[], toast: Toast): readonly Toast[] {
  return list.includes(toast) ? list.filter((entry) => entry !== toast) : list;
}
