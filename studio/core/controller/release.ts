// Teardown: every engine and capture is released in a fixed order, and one that fails (by throwing
// or by rejecting) does not keep the others from being released. The one list of live engines and
// of voice captures; stop all, the voice road and teardown all stop through these.

import type { DemoPreviewEngineSlot, EngineSlots } from './engine_slots';
import { quietly } from './failures';

/** The engines a live session may have connected, in the order they are disconnected. */
export const LIVE_ENGINES = ['gpuServer', 'frameRelay', 'simli', 'fal', 'decart'] as const;

export function disconnectLiveEngines(engines: Partial<EngineSlots>): void {
  for (const name of LIVE_ENGINES) quietly(() => engines[name]?.disconnect());
}

/** Ends both Avatar Voice captures (dictation, then the phrase capture). */
export function stopVoiceCaptures(engines: Partial<EngineSlots>): void {
  quietly(() => engines.dictation?.stop());
  quietly(() => engines.phraseCapture?.stop());
}

export function releaseAll(
  engines: Partial<EngineSlots>,
  demo: DemoPreviewEngineSlot | null,
  previewAudio: Pick<HTMLAudioElement, 'pause'> | null,
): void {
  disconnectLiveEngines(engines);
  quietly(() => demo?.stop());
  quietly(() => engines.micMeter?.stop());
  quietly(() => engines.peerRoom?.leave());
  stopVoiceCaptures(engines);
  quietly(() => previewAudio?.pause());
}
