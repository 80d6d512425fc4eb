// "Nuvora Microphone": Avatar Voice as a microphone call apps can pick. The studio server makes a
// "Nuvora Voice" sink and a "Nuvora Microphone" source remapped from it; once they exist, Avatar
// Voice's playback is routed to the sink (the voice output device), so the call hears the changed
// voice and the user hears nothing unless they pick a speaker again. While Avatar Voice is off or
// passes the microphone through, the user's own microphone is mixed into the sink instead. Off (or
// the studio gone), the server removes both and the voice goes back to the default output.

import type { StateStore } from './state_store';
import type { StudioState, ToastTone } from './studio_state';
import { VIRTUAL_MICROPHONE_OFF, type VirtualMicrophoneState } from './other_apps_state';

export type { VirtualMicrophoneState } from './other_apps_state';

export const MICROPHONE_SOCKET_PATH = '/ws/microphone';
export const VOICE_SINK_LABEL = 'Nuvora Voice';

export type MicrophoneLinkEvent =
  { kind: 'on' } | { kind: 'error'; code: string; message: string } | { kind: 'closed' };

export interface MicrophoneLinkPort {
  /** Mixes the user's own microphone into the sink, or stops. */
  setMix(on: boolean): void;
  close(): void;
}

export type OpenMicrophoneLink = (
  url: string,
  accessToken: string,
  onEvent: (event: MicrophoneLinkEvent) => void,
) => MicrophoneLinkPort;

export interface VirtualMicrophoneContext {
  store: StateStore<StudioState>;
  socketUrl(): string;
  notify(text: string, tone?: ToastTone): void;
  /** Lists the devices again (the new sink appears among the speakers). */
  refreshDevices(): Promise<void>;
  chooseOutputDevice(deviceId: string): Promise<boolean>;
}

export class VirtualMicrophone {
  private link: MicrophoneLinkPort | null = null;
  private unsubscribe: (() => void) | null = null;
  private mixing = false;

  constructor(
    private readonly ctx: VirtualMicrophoneContext,
    private readonly openLink: OpenMicrophoneLink | undefined,
  ) {}

  private set(microphone: VirtualMicrophoneState): void {
    this.ctx.store.update({ virtualMicrophone: microphone });
  }

  toggle(): void {
    if (this.ctx.store.getSnapshot().virtualMicrophone.status === 'off') this.turnOn();
    else this.turnOff();
  }

  turnOn(): void {
    if (!this.openLink)
      return this.set({ status: 'unavailable', problem: 'This window cannot reach the studio server.' });
    this.set({ status: 'connecting', problem: '' });
    const link = this.openLink(this.ctx.socketUrl(), this.ctx.store.getSnapshot().accessToken, (event) => {
      if (this.link === link) void this.onEvent(event);
    });
    this.link = link;
  }

  turnOff(): void {
    this.stopFollowing();
    const link = this.link;
    this.link = null;
    link?.close();
    this.set(VIRTUAL_MICROPHONE_OFF);
    void this.leaveSink();
  }

  private async onEvent(event: MicrophoneLinkEvent): Promise<void> {
    if (event.kind === 'on') {
      this.set({ status: 'on', problem: '' });
      this.mixing = false;
      this.unsubscribe = this.ctx.store.subscribe(() => this.followVoice());
      this.followVoice();
      await this.ctx.refreshDevices();
      const sink = this.ctx.store.getSnapshot().speakers.find((speaker) => speaker.label.includes(VOICE_SINK_LABEL));
      if (sink && (await this.ctx.chooseOutputDevice(sink.deviceId))) {
        this.ctx.notify('Nuvora Microphone is on: call apps can pick "Nuvora Microphone"', 'success');
      } else {
        this.ctx.notify(
          `Nuvora Microphone is on; choose "${VOICE_SINK_LABEL}" as the voice output to send Avatar Voice to it`,
          'info',
        );
      }
      return;
    }
    if (
      event.kind === 'error' &&
      event.code === 'refused' &&
      this.ctx.store.getSnapshot().virtualMicrophone.status === 'on'
    ) {
      // Mixing the microphone in was refused; the Nuvora Microphone itself stays on.
      this.ctx.notify(event.message, 'error');
      return;
    }
    this.stopFollowing();
    const problem =
      event.kind === 'error' ? event.message : 'The Nuvora Microphone needs the studio server (nuvora-server).';
    this.link?.close();
    this.link = null;
    this.set({ status: 'unavailable', problem });
    this.ctx.notify(problem, 'error');
    await this.leaveSink();
  }

  /** The user's own microphone in the mix while Avatar Voice is off or passes it through. */
  private followVoice(): void {
    const { voiceRunning, voiceMode } = this.ctx.store.getSnapshot();
    const mix = !voiceRunning || voiceMode === 'passthrough';
    if (mix === this.mixing || !this.link) return;
    this.mixing = mix;
    this.link.setMix(mix);
  }

  private stopFollowing(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
  }

  /** The voice back on the default output when it was going to the sink that is now gone. */
  private async leaveSink(): Promise<void> {
    const { speakerId, speakers } = this.ctx.store.getSnapshot();
    const current = speakers.find((speaker) => speaker.deviceId === speakerId);
    if (current?.label.includes(VOICE_SINK_LABEL)) await this.ctx.chooseOutputDevice('');
  }
}
