import type { InspectorProps } from './inspector_props';
import { VoiceTab } from './voice_tab/VoiceTab';

/**
 * The Voice tab's place in the inspector: mic monitor, voice pipeline and the custom voice upload
 * are drawn here by the voice screens, which receive the same inputs as every other tab.
 */
export function VoiceTabSlot(props: InspectorProps) {
  return <VoiceTab {...props} />;
}
