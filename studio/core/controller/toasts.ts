// Notifications: the newest three are kept, and each leaves 3400 ms after it arrived.

import type { Toast, ToastAction, ToastTone } from './studio_state';

export const TOAST_LIMIT = 3;
export const TOAST_LIFETIME_MS = 3400;
/** A toast with a link to follow stays long enough to read and press it. */
export const ACTION_TOAST_LIFETIME_MS = 10_000;

export function makeToast(
  text: string,
  tone: ToastTone,
  nowMs: number,
  random: () => number,
  action?: ToastAction,
): Toast {
  const toast: Toast = { id: `${nowMs}-${Math.floor(random() * 1e9)}`, text, tone };
  return action ? { ...toast, action } : toast;
}

export function toastLifetimeMs(toast: Toast): number {
  return toast.action ? ACTION_TOAST_LIFETIME_MS : TOAST_LIFETIME_MS;
}

/** The two most recent earlier toasts plus the new one. */
export function withToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.slice(-(TOAST_LIMIT - 1)), toast];
}

/** Removes that very toast; ids made in the same millisecond may in principle repeat. */
export function withoutToast(list: readonly Toast[], toast: Toast): readonly Toast[] {
  return list.includes(toast) ? list.filter((entry) => entry !== toast) : list;
}
