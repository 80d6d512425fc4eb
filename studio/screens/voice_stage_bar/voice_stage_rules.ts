// What the voice bar under the stage shows, as pure functions of the controller's fields.

import type { ProviderAvailability } from '../../core/backend/provider_availability';
import type { MediaDeviceEntry, VoiceSample } from '../../core/controller/studio_state';
import { CUSTOM_VOICE_KEY } from '../../core/controller/voice_previews';
import type { VoiceSourceChoice } from '../../core/controller/voice_samples';

export interface Option<Value extends string = string> {
  value: Value;
  label: string;
}

export function voiceChoiceOptions(voiceLabel: string, sample: VoiceSample | null): Option<VoiceSourceChoice>[] {
  const options: Option<VoiceSourceChoice>[] = [{ value: 'avatar', label: `Avatar Voice: ${voiceLabel}` }];
  if (sample) {
    const readiness = sample.remoteVoiceId ? ' (Ready)' : ' (Sync needed)';
    options.push({ value: 'cloned', label: `Cloned Voice: ${sample.name}${readiness}` });
  }
  options.push({ value: 'upload-new', label: '+ Upload / Clone Custom Voice…' });
  return options;
}

export function voiceChoiceValue(useClonedVoice: boolean, sample: VoiceSample | null): VoiceSourceChoice {
  return useClonedVoice && sample ? 'cloned' : 'avatar';
}

/**
 * The output picker's options, or null when no output device is known. The platform's "default"
 * entry is the first option already, so it is not listed again.
 */
export function outputDeviceOptions(speakers: readonly MediaDeviceEntry[]): Option[] | null {
  if (speakers.length === 0) return null;
  const devices = speakers
    .filter((device) => device.deviceId !== '' && device.deviceId !== 'default')
    .map((device) => ({ value: device.deviceId, label: `Out: ${device.label || 'Audio Output'}` }));
  return [{ value: '', label: 'Output: Default Speakers' }, ...devices];
}

export const STAGE_METER_BARS = 10;
const SMALLEST_BAR = 0.18;

export interface MeterBar {
  /** Vertical scale, 0.18..1. */
  scale: number;
  colour: string;
}

export function stageMeterBars(levels: readonly number[]): MeterBar[] {
  return levels.slice(0, STAGE_METER_BARS).map((level) => ({
    scale: Math.max(level, SMALLEST_BAR),
    colour: level > 0.72 ? '#FF453A' : level > 0.35 ? '#0A84FF' : '#30D158',
  }));
}

export interface PillInput {
  playingKey: string | null;
  loadingKey: string | null;
  personaId: string;
  sample: VoiceSample | null;
  voiceLabel: string;
}

export interface PreviewPill {
  glyph: 'spinner' | 'stop' | 'play';
  text: string;
}

/** The pill follows the selected persona's preview and the custom voice's. */
export function previewPill({ playingKey, loadingKey, personaId, sample, voiceLabel }: PillInput): PreviewPill {
  const ours = (key: string | null) => key === personaId || key === CUSTOM_VOICE_KEY;
  const active = ours(playingKey);
  const glyph = ours(loadingKey) ? 'spinner' : active ? 'stop' : 'play';
  const text = active ? 'Stop Voice' : `Play · ${sample ? sample.name.slice(0, 12) : voiceLabel}`;
  return { glyph, text };
}

export interface SetupBadge {
  glyph: 'speaker' | 'mic';
  text: string;
}

export function setupBadge(sample: VoiceSample | null, availability: ProviderAvailability): SetupBadge {
  if (sample) return { glyph: 'speaker', text: 'Custom Voice' };
  if (availability.elevenlabs) return { glyph: 'mic', text: 'ElevenLabs Direct' };
  if (availability.cartesia) return { glyph: 'mic', text: 'Cartesia HD' };
  return { glyph: 'mic', text: 'Voice Setup' };
}
