// Which outside services the studio's backend can reach for this user. Supplied by the session
// endpoint; anything not plainly `true` counts as unavailable.

export interface ProviderAvailability {
  decart: boolean;
  openai: boolean;
  gemini: boolean;
  cartesia: boolean;
  elevenlabs: boolean;
  fal: boolean;
  simli: boolean;
  personalive: boolean;
  seedVc: boolean;
  /** A fal endpoint id for the live path, when the backend names one. */
  falLiveModel?: string;
}

export const PROVIDER_FLAGS = [
  'decart',
  'openai',
  'gemini',
  'cartesia',
  'elevenlabs',
  'fal',
  'simli',
  'personalive',
  'seedVc',
] as const satisfies readonly (keyof ProviderAvailability)[];

export const NO_PROVIDERS: Readonly<ProviderAvailability> = Object.freeze({
  decart: false,
  openai: false,
  gemini: false,
  cartesia: false,
  elevenlabs: false,
  fal: false,
  simli: false,
  personalive: false,
  seedVc: false,
});

export function parseAvailability(value: unknown): ProviderAvailability {
  const source = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const record: ProviderAvailability = { ...NO_PROVIDERS };
  for (const flag of PROVIDER_FLAGS) record[flag] = source[flag] === true;
  const model = source.falLiveModel;
  if (typeof model === 'string' && model.trim()) record.falLiveModel = model.trim();
  return record;
}

/** Any cloud live engine available: the studio then defaults to its cloud engine mode. */
export function hasCloudLiveEngine(availability: ProviderAvailability): boolean {
  return availability.personalive || availability.simli || availability.fal || availability.decart;
}

export function sameAvailability(a: ProviderAvailability, b: ProviderAvailability): boolean {
  return PROVIDER_FLAGS.every((flag) => a[flag] === b[flag]) && a.falLiveModel === b.falLiveModel;
}
