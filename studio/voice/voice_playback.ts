// The one audio element everything the studio says plays through, its output-device routing, and
// cancel-all: abort handles stop transfers still running, the generation discards replies that had
// already arrived, so nothing requested before a cancel-all plays or returns after it.

/** What the playback needs of an audio element (an HTMLAudioElement satisfies it). */
export interface VoiceAudioElement {
  volume: number;
  src: string;
  currentTime: number;
  onended: ((event: Event) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
  play(): Promise<void> | void;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  setSinkId?: (sinkId: string) => Promise<void>;
}

/** A spoken-text utterance (a SpeechSynthesisUtterance satisfies it). */
export interface VoiceUtterance {
  lang: string;
  rate: number;
  onstart: ((event: Event) => unknown) | null;
  onend: ((event: Event) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
}

/** The platform's speech synthesis, with its utterance constructor. */
export interface SpeechSynthesisPort {
  cancel(): void;
  speak(utterance: VoiceUtterance): void;
  createUtterance(text: string): VoiceUtterance;
}

export interface PlaybackCallbacks {
  onPlaybackStart?: () => void;
  onPlaybackEnd?: () => void;
}

/** One running backend voice request: its abort signal and the generation it started under. */
export interface VoiceRequestTicket {
  readonly signal: AbortSignal;
  /** No cancel-all has happened since the request began. */
  isCurrent(): boolean;
  /** Removes the abort handle from the in-flight set; call once the request has settled. */
  finish(): void;
}

export interface VoicePlaybackOptions {
  createAudioElement?: () => VoiceAudioElement;
  /** Resolved on use; null when the platform has no speech synthesis. */
  speechSynthesis?: () => SpeechSynthesisPort | null;
}

/** A complete 48-byte WAV holding one silent sample, played muted to unlock later playback. */
export const UNLOCK_CLIP = 'data:audio/wav;base64,UklGRigAAABXQVZFZm10IBIAAAABAAEARKwAAIhYAQACABAAAABkYXRhAgAAAAEA';

function platformAudioElement(): VoiceAudioElement {
  return new Audio();
}

export function platformSpeechSynthesis(): SpeechSynthesisPort | null {
  const synth = (globalThis as { speechSynthesis?: SpeechSynthesis }).speechSynthesis;
  const Utterance = (globalThis as { SpeechSynthesisUtterance?: typeof SpeechSynthesisUtterance })
    .SpeechSynthesisUtterance;
  if (!synth || !Utterance) return null;
  return {
    cancel: () => synth.cancel(),
    speak: (utterance) => synth.speak(utterance as unknown as SpeechSynthesisUtterance),
    createUtterance: (text) => new Utterance(text) as unknown as VoiceUtterance,
  };
}

function swallow(action: () => unknown): void {
  try {
    const result = action();
    if (result instanceof Promise) result.catch(() => undefined);
  } catch {
    // Playback housekeeping never fails the caller.
  }
}

export class VoicePlayback {
  private element: VoiceAudioElement | null = null;
  private outputDevice = '';
  private readonly inFlight = new Set<AbortController>();
  private currentGeneration = 0;
  private readonly createElement: () => VoiceAudioElement;
  private readonly resolveSpeech: () => SpeechSynthesisPort | null;

  constructor(options: VoicePlaybackOptions = {}) {
    this.createElement = options.createAudioElement ?? platformAudioElement;
    this.resolveSpeech = options.speechSynthesis ?? platformSpeechSynthesis;
  }

  /** The chosen output device id; empty means the system default. */
  get selectedOutputDevice(): string {
    return this.outputDevice;
  }

  get generation(): number {
    return this.currentGeneration;
  }

  get inFlightCount(): number {
    return this.inFlight.size;
  }

  /** The shared element if it exists yet, without creating it. */
  get existingElement(): VoiceAudioElement | null {
    return this.element;
  }

  /** The shared element, created on first use. */
  sharedElement(): VoiceAudioElement {
    this.element ??= this.createElement();
    return this.element;
  }

  speechSynthesis(): SpeechSynthesisPort | null {
    return this.resolveSpeech();
  }

  async setVoiceOutputDevice(deviceId?: string | null): Promise<boolean> {
    this.outputDevice = deviceId ?? '';
    const element = this.sharedElement();
    if (!this.outputDevice) {
      if (typeof element.setSinkId === 'function') {
        try {
          await element.setSinkId('default');
        } catch {
          // Falling back to the default output cannot be helped further.
        }
      }
      return true;
    }
    return this.applyVoiceOutputDevice(element);
  }

  async applyVoiceOutputDevice(element: VoiceAudioElement | null | undefined): Promise<boolean> {
    if (!element || !this.outputDevice) return true;
    if (typeof element.setSinkId !== 'function') return false;
    try {
      await element.setSinkId(this.outputDevice);
      return true;
    } catch {
      return false;
    }
  }

  /** Call inside a user action so that playback started later without one is allowed. */
  unlockVoicePlayback(): void {
    try {
      const created = !this.element;
      const element = this.sharedElement();
      if (created) void this.applyVoiceOutputDevice(element);
      const volume = element.volume;
      const restore = () => swallow(() => (element.volume = volume === 0 ? 1 : volume));
      element.volume = 0;
      element.src = UNLOCK_CLIP;
      let playing: Promise<void> | void;
      try {
        playing = element.play();
      } catch {
        restore();
        return;
      }
      // The platform may settle this play after another clip has taken the element (a line spoken
      // right after Go Live); pausing or re-setting the volume then would silence that clip.
      const stillUnlocking = () => element.src === UNLOCK_CLIP;
      Promise.resolve(playing).then(
        () => {
          if (!stillUnlocking()) return;
          swallow(() => element.pause());
          restore();
        },
        () => {
          if (stillUnlocking()) restore();
        },
      );
    } catch {
      // Unlocking is best effort.
    }
  }

  cancelAllVoiceOutput(): void {
    this.currentGeneration += 1;
    for (const controller of this.inFlight) swallow(() => controller.abort());
    this.inFlight.clear();
    const element = this.element;
    if (element) {
      swallow(() => element.pause());
      swallow(() => (element.currentTime = 0));
      swallow(() => element.removeAttribute('src'));
      swallow(() => element.load());
    }
    swallow(() => this.resolveSpeech()?.cancel());
  }

  beginRequest(): VoiceRequestTicket {
    const generation = this.currentGeneration;
    const controller = new AbortController();
    this.inFlight.add(controller);
    return {
      signal: controller.signal,
      isCurrent: () => this.currentGeneration === generation,
      finish: () => void this.inFlight.delete(controller),
    };
  }

  /**
   * Plays a clip on the shared element, replacing whatever plays there (its handlers are replaced, so
   * its end callback never fires). Resolves once playing has begun; a refusal calls the end callback.
   */
  async play(source: string, volume: number, callbacks: PlaybackCallbacks): Promise<void> {
    const element = this.sharedElement();
    swallow(() => element.pause());
    element.volume = volume;
    element.src = source;
    const ended = () => callbacks.onPlaybackEnd?.();
    element.onended = ended;
    element.onerror = ended;
    callbacks.onPlaybackStart?.();
    try {
      await element.play();
    } catch {
      ended();
    }
  }
}

let shared: VoicePlayback | null = null;

/** The process-wide playback, created on first use with the platform's facilities. */
export function sharedVoicePlayback(): VoicePlayback {
  shared ??= new VoicePlayback();
  return shared;
}
