// The drawer's four capability chips, each active when one of its availability flags is set.

import type { ProviderAvailability } from '../../core/backend/provider_availability';

type Flag = Exclude<keyof ProviderAvailability, 'falLiveModel'>;

const CHIPS: readonly { name: string; flags: readonly Flag[] }[] = [
  { name: 'Live Avatar', flags: ['fal', 'decart'] },
  { name: 'Translation', flags: ['openai', 'gemini'] },
  { name: 'Voice Engine', flags: ['cartesia', 'elevenlabs'] },
  { name: 'Pro Video', flags: ['fal'] },
];

export interface StatusChip {
  name: string;
  active: boolean;
}

export function statusChips(providers: ProviderAvailability): StatusChip[] {
  return CHIPS.map(({ name, flags }) => ({ name, active: flags.some((flag) => providers[flag] === true) }));
}
