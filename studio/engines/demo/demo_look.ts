// What the demo renderer reads from the catalogue rows, and the pure choices it makes from them:
// which filter and tint a frame uses, the stage title and the prompt line.

/** The persona fields the demo renderer reads (a catalogue Persona row fits as it is). */
export interface DemoPersona {
  name: string;
  demoFilter: string;
  demoTint: string;
  swatch: string;
}

/** The style-effect fields the demo renderer reads (a catalogue LookEffect row fits as it is). */
export interface DemoEffect {
  id: string;
  demoFilter: string;
  demoTint: string;
}

export const NO_EFFECT_ID = 'fx-none';
export const DEFAULT_FILTER = 'contrast(1.06) saturate(1.08)';
export const NO_TINT = 'transparent';
export const DEFAULT_SWATCH = '#0A84FF';
export const PROMPT_LIMIT = 76;
export const EMPTY_PROMPT_LINE = 'Connect your Decart API key in Settings for live full-character WebRTC swaps';

function activeEffect(effect: DemoEffect | null): DemoEffect | null {
  return effect && effect.id !== NO_EFFECT_ID ? effect : null;
}

/** The camera filter: the effect's unless it is "fx-none", else the persona's, else the default. */
export function lookFilter(effect: DemoEffect | null, preset: DemoPersona | null): string {
  const chosen = activeEffect(effect);
  if (chosen) return chosen.demoFilter;
  return preset?.demoFilter ? preset.demoFilter : DEFAULT_FILTER;
}

/** The camera tint, chosen like the filter; "transparent" when neither gives one. */
export function lookTint(effect: DemoEffect | null, preset: DemoPersona | null): string {
  const chosen = activeEffect(effect);
  if (chosen) return chosen.demoTint;
  return preset?.demoTint ? preset.demoTint : NO_TINT;
}

/** A tint is painted only when it is non-empty and not "transparent". */
export function paintsTint(tint: string): boolean {
  return tint !== '' && tint !== NO_TINT;
}

export function stageTitle(preset: DemoPersona | null): string {
  return preset ? `Demo Stage · ${preset.name}` : 'Nuvora · Demo Stage';
}

/** The prompt as shown: cut to 76 UTF-16 units plus "…" when longer; a hint when empty. */
export function promptLine(prompt: string): string {
  if (prompt.length === 0) return EMPTY_PROMPT_LINE;
  return prompt.length > PROMPT_LIMIT ? `${prompt.slice(0, PROMPT_LIMIT)}…` : prompt;
}
