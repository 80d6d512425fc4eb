// The user's preferences, kept as one JSON record. Stored records may be older or newer than this
// build: missing fields take their defaults and fields this build does not know are carried along,
// so a later save does not drop them.

import type { KeyValueStore } from './key_value_store';

export const SETTINGS_KEY = 'nuvora.settings.v1';

/** The local studio server, which answers every backend call on this machine. */
export const DEFAULT_VPS_URL = 'http://127.0.0.1:8787';

export interface StudioSettings {
  decartApiKey: string;
  decartModel: string;
  enhancePrompt: boolean;
  vpsUrl: string;
  useVpsProxy: boolean;
  seedVcEndpoint: string;
  voiceApiKey: string;
}

export const DEFAULT_SETTINGS: Readonly<StudioSettings> = Object.freeze({
  decartApiKey: '',
  decartModel: 'lucy-2.6',
  enhancePrompt: true,
  vpsUrl: DEFAULT_VPS_URL,
  useVpsProxy: false,
  seedVcEndpoint: '',
  voiceApiKey: '',
});

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Defaults overlaid with the stored fields. A known field whose stored value has the wrong type
 * (hand-edited or corrupted storage) keeps its default, so that no caller meets, say, a numeric URL.
 */
export function mergeSettings(stored: unknown): StudioSettings {
  if (!isRecord(stored)) return { ...DEFAULT_SETTINGS };
  const merged: Record<string, unknown> = { ...DEFAULT_SETTINGS, ...stored };
  for (const [field, fallback] of Object.entries(DEFAULT_SETTINGS)) {
    if (typeof merged[field] !== typeof fallback) merged[field] = fallback;
  }
  return merged as unknown as StudioSettings;
}

export function loadSettings(store: KeyValueStore): StudioSettings {
  const text = store.read(SETTINGS_KEY);
  if (text === null) return { ...DEFAULT_SETTINGS };
  try {
    return mergeSettings(JSON.parse(text));
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

/** Writes the whole record; a failed write is silent and the record stays in memory. */
export function saveSettings(store: KeyValueStore, settings: StudioSettings): void {
  store.write(SETTINGS_KEY, JSON.stringify(settings));
}
