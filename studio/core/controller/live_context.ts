// What the live orchestration, the look updates and the recorder need of the controller: the
// state, its updates and notifications, the engines, and the few outside steps they call.

import type { DemoPreviewEngineSlot, EngineSlots, AvatarSource } from './engine_slots';
import type { Transition } from './selection';
import type { StudioState, ToastTone } from './studio_state';

/**
 * Where Avatar Voice joins a live session. The voice road owns what these do; the live session
 * only calls them at the fixed points of going live and stopping.
 */
export interface LiveVoiceHooks {
  /** Called inside the Go Live action, so that voice playback started later is allowed. */
  unlockPlayback(): void;
  /** Ends Avatar Voice without a notice: both captures, every voice output in flight, its flags. */
  stopVoice(): void;
  /** Starts Avatar Voice without its announcement on a new live stream; called only with the mic on. */
  startVoiceSilently(stream: MediaStream): void;
}

export type StateChange = Partial<StudioState> | ((state: StudioState) => Partial<StudioState>);

export interface LiveContext {
  readonly state: StudioState;
  update(change: StateChange): void;
  notify(text: string, tone?: ToastTone): void;
  /** Applies a selection's state change and persists uploaded avatars when it says so; no notice. */
  applyPatch(transition: Transition): void;
  readonly engines: Partial<EngineSlots>;
  /** The interface's own origin, for persona portrait addresses. */
  readonly origin: string;
  /** The demo renderer, made on first use; throws when it cannot be made. */
  demoPreview(): DemoPreviewEngineSlot | null;
  /** Settles once the demo renderer can be made (its code loaded), or could not be. */
  prepareDemoPreview(): Promise<void>;
  /** The demo renderer if it has been made, without making it. */
  existingDemo(): DemoPreviewEngineSlot | null;
  acquireCamera(): Promise<MediaStream | null>;
  portraitToDataUrl(source: AvatarSource | null): Promise<string | null>;
  /** Stops an active recorder (its file is still saved), forgets it and turns recording off. */
  endRecording(): void;
  readonly voice: LiveVoiceHooks;
}
