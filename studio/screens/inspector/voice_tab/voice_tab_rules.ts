// The Voice tab's display rules as pure functions of its inputs.

import type { VoicePipeline, VoiceSample } from '../../../core/controller/studio_state';

/** null keeps the meter's own neutral bar colour (a quiet band). */
export function monitorBarColour(level: number): string | null {
  if (level <= 0.1) return null;
  if (level > 0.78) return '#FF453A';
  if (level > 0.45) return '#FFD60A';
  return '#30D158';
}

export const VOICE_PIPELINES: readonly { mode: VoicePipeline; label: string; description: string }[] = [
  {
    mode: 'elevenlabs',
    label: 'Human Clone',
    description:
      'Clones your uploaded Male or Female voice sample on Nuvo Cloud Voice Engine for ultra-natural speech & accents.',
  },
  {
    mode: 'seed-vc',
    label: 'Local Engine',
    description: 'Low-latency local/dedicated voice conversion engine for instant calls.',
  },
  {
    mode: 'passthrough',
    label: 'Raw Mic',
    description: 'Routes your raw microphone directly with synchronized video.',
  },
];

export function pipelineDescription(mode: VoicePipeline): string {
  return VOICE_PIPELINES.find((entry) => entry.mode === mode)?.description ?? '';
}

export interface SampleTile {
  title: string;
  detail: string;
}

export function sampleTile(sample: VoiceSample | null): SampleTile {
  if (!sample) return { title: 'Upload your own voice sample', detail: 'WAV, MP3, or M4A (10–30s clean speech)' };
  const cloned = sample.cartesiaVoiceId || sample.elevenVoiceId ? ' · Cloned Live' : '';
  const kilobytes = (sample.sizeBytes / 1024).toFixed(0);
  return { title: sample.name, detail: `${sample.durationSec.toFixed(1)}s · ${kilobytes} KB${cloned}` };
}
