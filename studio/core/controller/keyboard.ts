// The studio's keys, decided from the key event alone so the rules can be tested without a window.

import { effectByKey, type LookEffect } from '../catalogues/effects';
import type { WorkspaceMode } from './studio_state';

export type KeyCommand =
  { kind: 'escape' } | { kind: 'toggle-focus-view' } | { kind: 'select-effect'; effect: LookEffect };

export interface KeyEventLike {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

const NON_TEXT_INPUT_TYPES = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

/** Whether a key press in this element types into it (so it must not act as a studio shortcut). */
export function isTextEntry(target: EventTarget | null): boolean {
  const element = target as { tagName?: unknown; type?: unknown; isContentEditable?: unknown } | null;
  if (!element || typeof element.tagName !== 'string') return false;
  const tag = element.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT')
    return !NON_TEXT_INPUT_TYPES.has((typeof element.type === 'string' ? element.type : 'text').toLowerCase());
  return element.isContentEditable === true;
}

/** The command a key press means, or null; every command except Escape also prevents the default. */
export function keyCommand(event: KeyEventLike, workspaceMode: WorkspaceMode): KeyCommand | null {
  if (event.key === 'Escape') return { kind: 'escape' };
  if (event.ctrlKey || event.metaKey) return null;
  if (event.altKey) {
    // Matched on the character the key produced, as the shortcut labels show it.
    const effect = effectByKey(event.key);
    return effect ? { kind: 'select-effect', effect } : null;
  }
  if ((event.key === 'f' || event.key === 'F') && workspaceMode === 'live-cam' && !isTextEntry(event.target)) {
    return { kind: 'toggle-focus-view' };
  }
  return null;
}
