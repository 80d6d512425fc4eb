// One visit to the talking-video screen: its state and operations. Made when the screen is shown and
// disposed when it is left, which drops every result, stops the audition, cancels a running render
// and releases the object URLs it made.

import type { Persona } from '../core/catalogues/personas';
import { synthesisLanguageCode } from '../core/catalogues/languages';
import { findAccentByCartesiaId, findAccentById, type VoiceGender } from '../core/catalogues/accents';
import type { TalkingVideoClip } from './generation';
import { readPictureFile } from '../core/media/picture_file';
import { findTalkingVideoModel } from './models';
import type { ScreenPorts } from './screen_ports';
import {
  accentForGender,
  displayedClip,
  downloadName,
  generateProblem,
  portraitDataProblem,
  generationRequest,
  initialScreenState,
  limitScript,
  referenceAttached,
  referenceLengthProblem,
  referenceSeconds,
  referenceSizeProblem,
  scriptLimit,
  selectedModel,
  withNewClip,
  SAMPLE_SCRIPTS,
  type ScreenState,
  type StudioInputs,
} from './screen_rules';
import { BYTES_PER_MB } from './models';

export type Notify = (text: string, tone: 'info' | 'success' | 'error') => void;

/** Short, since toasts go: the note under the player stays and says what to set. */
export const UNTRANSLATED_NOTE =
  'Spoken untranslated: no translation service is configured (see the note under the player).';

export const RENDER_CANCELLED_MESSAGE = 'Preview render cancelled — nothing was added.';

/** A picked or dropped file (a File satisfies it). */
export interface PickedFile extends Blob {
  readonly name: string;
}

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';
const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : '');

export class TalkingVideoSession {
  private snapshot: ScreenState;
  private readonly listeners = new Set<() => void>();
  private audition: { audio: ReturnType<ScreenPorts['createAudio']>; request: number } | null = null;
  private auditionRequest = 0;
  private render: AbortController | null = null;
  private disposed = false;

  constructor(
    private inputs: StudioInputs,
    private readonly notify: Notify,
    private readonly ports: ScreenPorts,
  ) {
    this.snapshot = initialScreenState(inputs);
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): ScreenState => this.snapshot;

  get state(): ScreenState {
    return this.snapshot;
  }

  /** The studio's inputs change while the screen is open (a session token arrives, a clone syncs). */
  setInputs(inputs: StudioInputs): void {
    this.inputs = inputs;
  }

  update(patch: Partial<ScreenState>): void {
    if (this.disposed) return;
    this.snapshot = { ...this.snapshot, ...patch };
    for (const listener of this.listeners) listener();
  }

  // Portrait

  useStudioAvatar(): void {
    const avatar = this.inputs.studioAvatar;
    if (avatar) this.update({ portrait: { id: avatar.id, name: avatar.name, dataUrl: avatar.dataUrl } });
  }

  removePortrait(): void {
    this.update({ portrait: null });
  }

  async loadPortraitFile(file: File): Promise<void> {
    const read = await readPictureFile(file, this.ports.readDataUrl, this.ports.decodesAsPicture);
    if (!read.ok) return this.notify(read.message, 'error');
    this.update({ portrait: { id: `tv-${this.ports.now()}`, name: file.name, dataUrl: read.dataUrl, file } });
    this.notify(`Portrait loaded: ${file.name}`, 'success');
  }

  async pickQuickPortrait(persona: Persona): Promise<void> {
    let dataUrl: string;
    try {
      dataUrl = await this.ports.fetchDataUrl(persona.imageUrl);
    } catch {
      this.notify('Could not load preset portrait', 'error');
      return;
    }
    if (!dataUrl) return;
    const patch: Partial<ScreenState> = { portrait: { id: persona.id, name: persona.name, dataUrl } };
    const paired = findAccentByCartesiaId(persona.cartesiaVoiceId);
    if (paired) Object.assign(patch, { accent: paired, useClonedVoice: false });
    this.update(patch);
    this.notify(`Loaded ${persona.name} portrait & paired voice`, 'success');
  }

  // Reference clip

  async attachReference(file: PickedFile): Promise<void> {
    const sizeProblem = referenceSizeProblem(file.size);
    if (sizeProblem) return this.notify(sizeProblem, 'error');
    const previewUrl = this.ports.createObjectUrl(file);
    const seconds = referenceSeconds(await this.ports.videoDuration(previewUrl));
    const lengthProblem = referenceLengthProblem(seconds);
    if (lengthProblem) {
      this.ports.revokeObjectUrl(previewUrl);
      return this.notify(lengthProblem, 'error');
    }
    const dataUrl = await this.ports.readDataUrl(file).catch(() => '');
    if (!dataUrl || this.disposed) {
      this.ports.revokeObjectUrl(previewUrl);
      return;
    }
    this.releaseReference();
    const attached = referenceAttached(this.snapshot, seconds);
    this.update({
      reference: { name: file.name, dataUrl, previewUrl, durationSec: seconds, sizeMb: file.size / BYTES_PER_MB },
      modelId: attached.modelId,
    });
    this.notify(attached.toast, 'success');
  }

  removeReference(): void {
    this.releaseReference();
    this.update({ reference: null });
  }

  private releaseReference(): void {
    const previous = this.snapshot.reference;
    if (previous) this.ports.revokeObjectUrl(previous.previewUrl);
  }

  // Model, format and voice

  selectModel(id: string): void {
    const model = findTalkingVideoModel(id);
    if (!model || (this.snapshot.reference && !model.supportsReferenceVideo)) return;
    this.update({ modelId: id });
  }

  chooseGender(gender: VoiceGender): void {
    this.update({ useClonedVoice: false, accent: accentForGender(this.snapshot.accent, gender) });
  }

  chooseAccent(id: string): void {
    const accent = findAccentById(id);
    if (accent) this.update({ accent });
  }

  setScript(text: string): void {
    this.update({ scriptText: limitScript(text, scriptLimit(this.snapshot)) });
  }

  applyTemplate(index: number): void {
    this.update({ scriptText: SAMPLE_SCRIPTS[index] });
  }

  selectClip(id: string): void {
    this.update({ selectedClipId: id });
  }

  /**
   * The download link saves without asking (the desktop window, most browsers): say where to, or
   * why a cloud clip cannot be saved. False when the link must not be followed.
   */
  noteDownload(clip: TalkingVideoClip): boolean {
    if (clip.downloadProblem) {
      this.notify(clip.downloadProblem, 'error');
      return false;
    }
    this.notify(`Saving ${downloadName(clip)} to your Downloads folder`, 'info');
    return true;
  }

  // Audition

  async toggleAudition(): Promise<void> {
    if (this.snapshot.auditionPlaying) return this.stopAudition();
    this.stopAudition();
    const request = ++this.auditionRequest;
    const accent = this.snapshot.accent;
    this.update({ auditionLoading: true });
    try {
      const preview = await this.ports.previewVoice({
        vpsUrl: this.inputs.vpsUrl,
        authToken: this.inputs.authToken,
        cartesiaVoiceId: accent.cartesiaVoiceId,
        elevenVoiceId: accent.elevenVoiceId,
        text: accent.sampleLine,
      });
      if (request !== this.auditionRequest || this.disposed) return;
      if (preview.dataUrl) this.playAudition(preview.dataUrl, request);
      else if (preview.warning) this.notify(preview.warning, 'error');
    } catch (error) {
      if (request === this.auditionRequest) this.notify(messageOf(error) || 'Voice preview failed', 'error');
    } finally {
      if (request === this.auditionRequest) this.update({ auditionLoading: false });
    }
  }

  private playAudition(dataUrl: string, request: number): void {
    const audio = this.ports.createAudio();
    this.audition = { audio, request };
    const ended = () => {
      if (this.audition?.request === request) {
        this.audition = null;
        this.update({ auditionPlaying: false });
      }
    };
    audio.onended = ended;
    audio.onerror = ended;
    audio.src = dataUrl;
    this.update({ auditionPlaying: true });
    void Promise.resolve(audio.play()).catch(ended);
  }

  stopAudition(): void {
    this.auditionRequest += 1;
    this.audition?.audio.pause();
    this.audition = null;
    if (this.snapshot.auditionPlaying || this.snapshot.auditionLoading) {
      this.update({ auditionPlaying: false, auditionLoading: false });
    }
  }

  // Generate

  async generate(): Promise<void> {
    if (this.snapshot.generating) return;
    const problem = generateProblem(this.snapshot) ?? portraitDataProblem(this.snapshot);
    if (problem) return this.notify(problem, 'error');
    const label = selectedModel(this.snapshot).label;
    const render = new AbortController();
    this.render = render;
    this.update({ generating: true, stageText: `Submitting to ${label}…`, renderProgress: null });
    try {
      const clip = await this.ports.generate({
        ...generationRequest(this.snapshot, this.inputs),
        onProgress: (stageText) => this.update({ stageText }),
        onRenderProgress: (renderProgress) => this.update({ renderProgress }),
        signal: render.signal,
      });
      if (this.disposed) return this.releaseClip(clip);
      this.addClip(clip);
      this.notify(
        clip.mode === 'cloud-fal'
          ? `Video generated with ${label}!`
          : 'Studio preview clip generated — ready to play or download.',
        'success',
      );
      if (clip.notice) this.notify(UNTRANSLATED_NOTE, 'info');
      this.speakIfSilent(clip);
    } catch (error) {
      if (this.disposed) return;
      if (isAbort(error)) this.notify(RENDER_CANCELLED_MESSAGE, 'info');
      else this.notify(messageOf(error) || 'Video generation failed', 'error');
    } finally {
      if (this.render === render) this.render = null;
      this.update({ generating: false, stageText: '', renderProgress: null });
    }
  }

  /** Stops a running generation; nothing is added to the list. */
  cancelRender(): void {
    this.render?.abort();
  }

  private addClip(clip: TalkingVideoClip): void {
    const clips = withNewClip(this.snapshot.clips, clip);
    for (const dropped of this.snapshot.clips) if (!clips.includes(dropped)) this.releaseClip(dropped);
    this.update({ clips, selectedClipId: clip.id });
  }

  private releaseClip(clip: TalkingVideoClip): void {
    if (clip.videoUrl.startsWith('blob:')) this.ports.revokeObjectUrl(clip.videoUrl);
  }

  /** Rewinds and plays the player's video; a clip without its own speech is spoken by the platform. */
  replay(video: Pick<HTMLVideoElement, 'currentTime' | 'play'> | null): void {
    const clip = displayedClip(this.snapshot);
    if (!clip) return;
    if (video) {
      video.currentTime = 0;
      void Promise.resolve(video.play()).catch(() => undefined);
    }
    this.speakIfSilent(clip);
  }

  private speakIfSilent(clip: TalkingVideoClip): void {
    if (clip.audioDataUrl) return;
    const speech = this.ports.speech();
    if (!speech) return;
    speech.cancel();
    const utterance = speech.createUtterance(clip.spokenText);
    const lang = clip.targetLang ? synthesisLanguageCode(clip.targetLang) : undefined;
    if (lang) utterance.lang = lang;
    speech.speak(utterance);
  }

  dispose(): void {
    if (this.disposed) return;
    this.stopAudition();
    this.render?.abort();
    this.releaseReference();
    for (const clip of this.snapshot.clips) this.releaseClip(clip);
    this.disposed = true;
    this.listeners.clear();
  }
}
