// The user's custom voice sample: loading it, removing it, registering ("cloning") it with the
// backend, and the stage's choice between the avatar's voice and the cloned one.

import { activeVoiceLabel } from './derived';
import type { Transition } from './selection';
import type { StudioState } from './studio_state';
import { failureText } from './failures';
import type { VoicePorts } from './voice_ports';
import type { VoiceContext } from './voice_road';
import type { SampleFile } from '../../voice/voice_sample';
import { voiceRegisteredMessage, voiceSampleLoadedMessage, withRegistration } from './voice_sample_rules';

/** The stage's voice drop-down: the avatar's voice, the cloned sample, or the way to upload one. */
export type VoiceSourceChoice = 'avatar' | 'cloned' | 'upload-new';

export function chooseVoiceSource(state: StudioState, choice: VoiceSourceChoice): Transition {
  const toVoiceTab = { inspectorTab: 'voice' as const, inspectorOpen: true };
  if (choice === 'upload-new') {
    return {
      patch: toVoiceTab,
      toast: { text: 'Upload or record your custom voice sample in the Voice tab.', tone: 'info' },
    };
  }
  const cloned = choice === 'cloned';
  const sample = state.voiceSample;
  if (cloned && !sample?.remoteVoiceId) {
    return {
      patch: { useClonedVoice: true, ...toVoiceTab },
      toast: { text: 'Click "Sync & Clone Voice" in the Voice tab to activate your cloned voice live.', tone: 'info' },
    };
  }
  const text = cloned
    ? `Using your Custom Cloned Voice (${sample?.name ?? ''})`
    : `Using Avatar Voice (${activeVoiceLabel(state)})`;
  return { patch: { useClonedVoice: cloned }, toast: { text, tone: 'success' } };
}

export class VoiceSamples {
  constructor(
    private readonly host: VoiceContext,
    private readonly ports: Pick<VoicePorts, 'loadSample' | 'registerSample' | 'revokeObjectUrl'>,
  ) {}

  private get state(): StudioState {
    return this.host.store.getSnapshot();
  }

  /** The stage's voice drop-down. */
  chooseSource(choice: VoiceSourceChoice): void {
    const { patch, toast } = chooseVoiceSource(this.state, choice);
    this.host.store.update(patch);
    if (toast) this.host.notify(toast.text, toast.tone);
  }

  /** Loads a picked clip as the sample, releasing the previous one's local address. */
  async upload(file: SampleFile): Promise<void> {
    const sample = await this.ports.loadSample(file);
    this.release();
    this.host.store.update({ voiceSample: sample });
    this.host.notify(voiceSampleLoadedMessage(sample), 'success');
  }

  clear(): void {
    this.release();
    this.host.store.update({ voiceSample: null, useClonedVoice: false });
  }

  private release(): void {
    const url = this.state.voiceSample?.url;
    if (!url) return;
    try {
      this.ports.revokeObjectUrl(url);
    } catch {
      // An address that is already gone needs no release.
    }
  }

  /** Registers the sample; its cloned ids then speak for the user. A reply for a sample since replaced is dropped. */
  async clone(): Promise<void> {
    const sample = this.state.voiceSample;
    if (!sample) return;
    const { settings, accessToken } = this.state;
    this.host.store.update({ voiceSyncing: true });
    try {
      const reply = await this.ports.registerSample(settings.vpsUrl, sample, accessToken || null);
      if (this.state.voiceSample?.id !== sample.id) return;
      this.host.store.update((state) => ({
        voiceSample: state.voiceSample && withRegistration(state.voiceSample, reply),
        useClonedVoice: true,
      }));
      this.host.notify(voiceRegisteredMessage(reply), 'success');
    } catch (error) {
      this.host.notify(failureText(error, 'Voice upload failed'), 'error');
    } finally {
      this.host.store.update({ voiceSyncing: false });
    }
  }
}
