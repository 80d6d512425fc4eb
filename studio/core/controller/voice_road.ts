// Avatar Voice: with ElevenLabs available the phrase capture feeds the speech-to-speech queue;
// otherwise dictation feeds speak-text through the active voice. Every stop (the button, the mic
// switch, stopping the live camera) ends both captures and silences all voice output.

import { SPEECH_TO_TEXT_MISSING_MESSAGE } from '../backend/service_setup';
import { recognitionLanguageCode } from '../catalogues/languages';
import type { EngineSlots, SimliAvatarEngineSlot } from './engine_slots';
import { emptyPhraseQueue, enqueuePhrase, finishPhrase, type PhraseQueue } from './phrase_queue';
import type { StateStore } from './state_store';
import { activeVoiceLabel } from './derived';
import { MAX_TRANSLATION_HISTORY, type StudioState, type ToastAction, type ToastTone } from './studio_state';
import { failureText } from './failures';
import { stopVoiceCaptures } from './release';
import { accentNoticeKey, conversionVoice, speechVoice } from './voice_requests';
import { TRANSLATED_SPEECH_VOLUME, type VoicePlaybackPort, type VoiceServicesPort } from './voice_ports';

/** What the voice road, the previews and the samples reach of the controller. */
export interface VoiceContext {
  readonly store: StateStore<StudioState>;
  readonly engines: Partial<EngineSlots>;
  notify(text: string, tone?: ToastTone, action?: ToastAction): void;
}

export class VoiceRoad {
  private queue: PhraseQueue<Blob> = emptyPhraseQueue();
  // Bumped by every start and stop: callbacks and conversions of an earlier run then do nothing.
  private run = 0;
  private readonly speaking = new Set<object>();
  // A silent start (Go Live with the mic on) stays silent when the voice cannot start: its failures
  // turn the voice off without a notice until it has heard something. Pressing Avatar Voice says why.
  private quietFailures = false;
  private setbackShown = false;
  private readonly shownNotices = new Set<string>();

  constructor(
    private readonly host: VoiceContext,
    private readonly services: VoiceServicesPort,
    private readonly playback: VoicePlaybackPort,
  ) {}

  private get state(): StudioState {
    return this.host.store.getSnapshot();
  }

  /** Call inside a user action so that voice played later without one is allowed. */
  unlock(): void {
    this.playback.unlockVoicePlayback();
  }

  toggle(): Promise<boolean> | void {
    if (this.state.voiceRunning) return this.stop();
    return this.start(this.state.rawStream, false);
  }

  /** Starts Avatar Voice on the given stream (phrase capture clones its audio); silent skips the toast. */
  async start(stream: MediaStream | null, silent: boolean): Promise<boolean> {
    this.unlock();
    this.resetQueue();
    const run = ++this.run;
    this.quietFailures = silent;
    const started = this.state.availability.elevenlabs
      ? await this.startPhraseCapture(stream ?? this.state.rawStream, run)
      : await this.startDictation(run);
    if (!started || run !== this.run) return false;
    this.host.store.update({ voiceRunning: true });
    if (!silent) {
      this.host.notify(
        this.state.availability.elevenlabs
          ? 'Nuvo Live Voice active (exact words preserved)'
          : `Avatar Voice live: ${activeVoiceLabel(this.state)}`,
        'success',
      );
    }
    return true;
  }

  private startPhraseCapture(stream: MediaStream | null, run: number): Promise<boolean> {
    const capture = this.host.engines.phraseCapture;
    if (!capture) return Promise.resolve(false);
    return capture.start({
      existingStream: stream,
      onPhrase: (clip) => run === this.run && this.heard() && this.enqueue(clip),
      onError: (message) => run === this.run && this.captureFailed(message),
    });
  }

  private async startDictation(run: number): Promise<boolean> {
    const dictation = this.host.engines.dictation;
    if (!dictation) return false;
    return dictation.start({
      langCode: recognitionLanguageCode(this.state.sourceLanguage),
      service: { vpsUrl: this.state.settings.vpsUrl, accessToken: this.state.accessToken },
      onInterim: (text) => {
        if (run !== this.run) return;
        if (text) this.heard();
        this.host.store.update({ interimText: text });
      },
      onFinal: (line) => {
        if (run !== this.run) return;
        this.setbackShown = false;
        this.heard();
        void this.speakText(line);
      },
      onError: (message) => run === this.run && this.captureFailed(message),
      onSetback: (message) => run === this.run && this.phraseFailed(message),
    });
  }

  private heard(): true {
    this.quietFailures = false;
    return true;
  }

  /** One phrase was lost; said once while the failure repeats, and the voice keeps listening. */
  private phraseFailed(message: string): void {
    if (this.setbackShown) return;
    this.setbackShown = true;
    this.host.notify(`${message} — Avatar Voice keeps listening`, 'error');
  }

  /** A capture that failed is stopped as well, so nothing keeps speaking while the voice shows as off. */
  private captureFailed(message: string): void {
    const action = message === SPEECH_TO_TEXT_MISSING_MESSAGE ? 'service-setup' : undefined;
    if (!this.quietFailures) this.host.notify(message, 'error', action);
    this.halt();
  }

  stop(): void {
    this.halt();
    this.host.notify('Avatar voice stopped', 'info');
  }

  /** A muted microphone ends Avatar Voice without a notice. */
  micTurnedOff(): void {
    this.halt();
  }

  /** Ends both captures and all voice output; the one place Avatar Voice is marked off. */
  halt(): void {
    this.setbackShown = false;
    stopVoiceCaptures(this.host.engines);
    this.cancelOutput();
    this.host.store.update({ voiceRunning: false, voiceBusy: false });
  }

  /** Silences all voice output and forgets the phrases and lines of the run that was going. */
  cancelOutput(): void {
    this.run += 1;
    this.resetQueue();
    this.speaking.clear();
    this.playback.cancelAllVoiceOutput();
  }

  private resetQueue(): void {
    this.queue = emptyPhraseQueue();
  }

  // Phrase queue

  private enqueue(clip: Blob): void {
    if (!this.state.accessToken) return;
    const step = enqueuePhrase(this.queue, clip);
    this.queue = step.queue;
    if (step.start) void this.convertFrom(step.start, this.run);
  }

  private async convertFrom(first: Blob, run: number): Promise<void> {
    let clip: Blob | undefined = first;
    while (clip && run === this.run) {
      if (!(await this.convert(clip, run))) return;
      const step = finishPhrase(this.queue);
      this.queue = step.queue;
      clip = step.start;
    }
  }

  /** One conversion; false when the queue was emptied (a failure or a stop). */
  private async convert(clip: Blob, run: number): Promise<boolean> {
    const { settings, accessToken } = this.state;
    const voice = conversionVoice(this.state);
    const capture = this.host.engines.phraseCapture;
    try {
      const result = await this.services.convertSpeechToSpeech({
        vpsUrl: settings.vpsUrl,
        authToken: accessToken,
        audioBlob: clip,
        ...voice,
        onPlaybackStart: () => capture?.pauseForPlayback(),
        onPlaybackEnd: () => capture?.resumeAfterPlayback(),
      });
      if (run !== this.run) return false;
      if (result?.accentNotice) this.showAccentNotice(result.accentNotice, accentNoticeKey(voice));
      return true;
    } catch (error) {
      if (run !== this.run) return false;
      this.resetQueue();
      this.host.notify(failureText(error, 'Live voice conversion failed'), 'error');
      return false;
    }
  }

  private showAccentNotice(text: string, key: string): void {
    if (this.shownNotices.has(key)) return;
    this.shownNotices.add(key);
    this.host.notify(text, 'info');
  }

  // Speak text

  /** Speaks a dictated line in the active voice (or the cloned one) and records it first in the history. */
  async speakText(text: string): Promise<void> {
    const line = text.trim();
    const { accessToken, settings, speakResult } = this.state;
    if (!accessToken || !line) return;
    const token = {};
    this.speaking.add(token);
    this.host.store.update({ voiceBusy: true });
    const dictation = this.host.engines.dictation;
    const avatar = this.host.engines.simli;
    try {
      const entry = await this.services.translateAndSpeak({
        vpsUrl: settings.vpsUrl,
        authToken: accessToken,
        text: line,
        sourceLang: 'English',
        targetLang: 'English',
        skipTranslation: true,
        ...speechVoice(this.state),
        speak: speakResult,
        onPlaybackStart: () => dictation?.pauseForPlayback(),
        onPlaybackEnd: () => dictation?.resumeAfterPlayback(),
        ...(avatar?.isConnected() ? { onAudioDataUrl: (url: string) => this.handToAvatar(avatar, url) } : {}),
      });
      if (entry && this.speaking.has(token)) {
        this.host.store.update((state) => ({
          translationHistory: [entry, ...state.translationHistory].slice(0, MAX_TRANSLATION_HISTORY),
        }));
      }
    } catch (error) {
      if (this.speaking.has(token)) this.host.notify(failureText(error, 'Live avatar voice failed'), 'error');
    } finally {
      this.speaking.delete(token);
      this.host.store.update({ voiceBusy: this.speaking.size > 0 });
    }
  }

  /** The talking avatar speaks the line; when it cannot, the line plays as ordinary voice output. */
  private handToAvatar(avatar: SimliAvatarEngineSlot, url: string): void {
    const generation = this.playback.generation;
    const dictation = this.host.engines.dictation;
    const fallBack = () => {
      if (generation !== this.playback.generation) return;
      void this.playback.play(url, TRANSLATED_SPEECH_VOLUME, {
        onPlaybackStart: () => dictation?.pauseForPlayback(),
        onPlaybackEnd: () => dictation?.resumeAfterPlayback(),
      });
    };
    try {
      avatar.speakAudioDataUrl(url).catch(fallBack);
    } catch {
      fallBack();
    }
  }

  // Output device

  /** Routes voice output to a device (empty: the system default) and says whether that worked. */
  async chooseOutputDevice(deviceId: string): Promise<boolean> {
    this.host.store.update({ speakerId: deviceId });
    const routed = await this.playback.setVoiceOutputDevice(deviceId);
    if (!routed) {
      this.host.notify('Your browser blocked custom speaker routing (use Chrome/Edge).', 'info');
      return false;
    }
    const device = deviceId ? this.state.speakers.find((entry) => entry.deviceId === deviceId) : undefined;
    const label = device?.label || (deviceId ? 'Audio Output' : 'Default Speakers');
    this.host.notify(`Voice output routed to: ${label}`, 'success');
    return true;
  }
}
