// The text every live engine and the demo stage receive: the user's prompt with the chosen style
// effect's add-on after it.

import type { LookEffect } from '../catalogues/effects';
import { chosenEffect } from './derived';
import type { StudioState } from './studio_state';

/** The trimmed prompt, then ", " and the effect's add-on; the add-on alone for a blank prompt. */
export function applyEffectAddon(prompt: string, effect: Pick<LookEffect, 'promptAddon'> | null | undefined): string {
  const text = prompt.trim();
  const addon = effect?.promptAddon ?? '';
  if (!addon) return text;
  return text ? `${text}, ${addon}` : addon;
}

/** The prompt the engines receive now. */
export function enginePrompt(state: StudioState): string {
  return applyEffectAddon(state.prompt, chosenEffect(state));
}
