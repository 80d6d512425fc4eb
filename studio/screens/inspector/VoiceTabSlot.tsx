import type { InspectorProps } from './inspector_props';

/**
 * The Voice tab's place in the inspector: mic monitor, voice pipeline and the custom voice upload
 * are drawn here by the voice screens, which receive the same inputs as every other tab.
 */
export function VoiceTabSlot(_props: InspectorProps) {
  return <div className="inspector-voice-tab" data-slot="inspector-voice-tab" />;
}
