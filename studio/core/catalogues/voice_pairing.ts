import { findAccentByCartesiaId, type VoiceAccent } from './accents';
import type { Persona } from './personas';

/**
 * The regional voice that speaks for a persona: the first accent row sharing its Cartesia voice.
 * None for personas whose voice no row uses; callers then keep their current accent.
 */
export function pairedAccentOf(persona: Pick<Persona, 'cartesiaVoiceId'>): VoiceAccent | undefined {
  return findAccentByCartesiaId(persona.cartesiaVoiceId);
}
