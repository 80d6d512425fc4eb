// Teardown: every engine and capture is released in a fixed order, and one that fails (by throwing
// or by rejecting) does not keep the others from being released.

import type { DemoPreviewEngineSlot, EngineSlots } from './engine_slots';
import { quietly } from './live_context';

export function releaseAll(
  engines: Partial<EngineSlots>,
  demo: DemoPreviewEngineSlot | null,
  previewAudio: Pick<HTMLAudioElement, 'pause'> | null,
): void {
  const { gpuServer, frameRelay, simli, fal, decart, micMeter, peerRoom, dictation, phraseCapture } = engines;
  for (const engine of [gpuServer, frameRelay, simli, fal, decart]) quietly(() => engine?.disconnect());
  quietly(() => demo?.stop());
  quietly(() => micMeter?.stop());
  quietly(() => peerRoom?.leave());
  quietly(() => dictation?.stop());
  quietly(() => phraseCapture?.stop());
  quietly(() => previewAudio?.pause());
}
