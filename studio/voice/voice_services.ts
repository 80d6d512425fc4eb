// The StudioBackend voice operations: speak a line of text, preview a voice, convert a recorded
// phrase. Cancelled operations resolve to undefined instead of failing; transport failures other
// than aborts propagate with the platform's own message.

import {
  BackendError,
  backendUrl,
  failureMessage,
  isAbortError,
  readJsonObject,
  type FetchPort,
} from '../core/backend/backend_access';
import { TRANSLATED_SPEECH_VOLUME } from '../core/controller/voice_ports';
import { bytesToBase64 } from './base64';
import { sharedVoicePlayback, type VoicePlayback, type VoiceRequestTicket } from './voice_playback';
import {
  PREVIEW_PATH,
  SPEECH_TO_SPEECH_PATH,
  TRANSLATE_PATH,
  audioDataUrl,
  conversionResult,
  languageCodeFor,
  previewBody,
  previewCacheKey,
  previewFromReply,
  replyText,
  speechToSpeechBody,
  translateBody,
  translationEntry,
  type LanguageTag,
  type PreviewRequest,
  type SpeechConversionRequest,
  type SpeechConversionResult,
  type TranslateRequest,
  type TranslationEntry,
  type VoicePreview,
} from './voice_replies';

export const CONVERTED_SPEECH_VOLUME = 0.85;
export const FALLBACK_SPEECH_RATE = 1.02;

export interface VoiceServicesOptions {
  playback?: VoicePlayback;
  fetch?: FetchPort;
  /** Spoken languages, to give the synthesis fallback a language tag for the target label. */
  languages?: readonly LanguageTag[];
  /** Wall clock in milliseconds since the epoch. */
  now?: () => number;
}

type Reply = Record<string, unknown>;

export class VoiceServices {
  private readonly playback: VoicePlayback;
  private readonly fetch: FetchPort;
  private readonly languages: readonly LanguageTag[];
  private readonly now: () => number;
  // Lives as long as the interface: only previews with audio are kept, never evicted.
  private readonly previews = new Map<string, VoicePreview>();

  constructor(options: VoiceServicesOptions = {}) {
    this.playback = options.playback ?? sharedVoicePlayback();
    this.fetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.languages = options.languages ?? [];
    this.now = options.now ?? Date.now;
  }

  private post(vpsUrl: string, path: string, token: string, body: Reply, signal?: AbortSignal): Promise<Response> {
    return this.fetch(backendUrl(vpsUrl, path), {
      method: 'POST',
      // The voice endpoints always get the bearer header, even with an empty token.
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token ?? ''}` },
      body: JSON.stringify(body),
      signal,
    });
  }

  async translateAndSpeak(request: TranslateRequest): Promise<TranslationEntry | undefined> {
    const ticket = this.playback.beginRequest();
    try {
      const response = await this.post(
        request.vpsUrl,
        TRANSLATE_PATH,
        request.authToken,
        translateBody(request),
        ticket.signal,
      );
      if (!ticket.isCurrent()) return undefined;
      const reply = await readJsonObject(response);
      // Checked before the status too: a cancelled request resolves to nothing, even a failed one.
      if (!ticket.isCurrent()) return undefined;
      if (!response.ok) {
        throw new BackendError(
          failureMessage(reply, `Translation failed (${response.status})`),
          response.status,
          reply,
        );
      }
      if (request.speak) await this.speakReply(request, reply);
      return ticket.isCurrent() ? translationEntry(request, reply, this.now()) : undefined;
    } catch (error) {
      if (isAbortError(error)) return undefined;
      throw error;
    } finally {
      ticket.finish();
    }
  }

  private async speakReply(request: TranslateRequest, reply: Reply): Promise<void> {
    const dataUrl = audioDataUrl(reply);
    if (dataUrl) {
      if (request.onAudioDataUrl) request.onAudioDataUrl(dataUrl);
      else await this.playback.play(dataUrl, TRANSLATED_SPEECH_VOLUME, request);
      return;
    }
    const text = replyText(reply, 'translatedText');
    const speech = this.playback.speechSynthesis();
    if (!speech || !text) return;
    speech.cancel();
    const utterance = speech.createUtterance(text);
    const lang = languageCodeFor(this.languages, request.targetLang);
    if (lang) utterance.lang = lang;
    utterance.rate = FALLBACK_SPEECH_RATE;
    utterance.onstart = () => request.onPlaybackStart?.();
    utterance.onend = () => request.onPlaybackEnd?.();
    utterance.onerror = () => request.onPlaybackEnd?.();
    speech.speak(utterance);
  }

  /** A playable sample of a voice; takes no abort handle and ignores cancel-all. */
  async previewVoice(request: PreviewRequest): Promise<VoicePreview> {
    const key = previewCacheKey(request);
    const cached = this.previews.get(key);
    if (cached) return { ...cached };
    const response = await this.post(request.vpsUrl, PREVIEW_PATH, request.authToken, previewBody(request));
    const reply = await readJsonObject(response);
    if (!response.ok) {
      throw new BackendError(
        failureMessage(reply, `Voice preview failed (${response.status})`),
        response.status,
        reply,
      );
    }
    const preview = previewFromReply(reply);
    if (preview.dataUrl) this.previews.set(key, preview);
    return { ...preview };
  }

  async convertSpeechToSpeech(request: SpeechConversionRequest): Promise<SpeechConversionResult | undefined> {
    const ticket = this.playback.beginRequest();
    try {
      const audioBase64 = bytesToBase64(new Uint8Array(await request.audioBlob.arrayBuffer()));
      if (!ticket.isCurrent()) return undefined;
      const body = speechToSpeechBody(request, audioBase64);
      const response = await this.post(request.vpsUrl, SPEECH_TO_SPEECH_PATH, request.authToken, body, ticket.signal);
      if (!ticket.isCurrent()) return undefined;
      const reply = await readJsonObject(response);
      if (!ticket.isCurrent()) return undefined;
      const dataUrl = audioDataUrl(reply);
      if (!response.ok || !dataUrl) {
        const message = failureMessage(reply, `Speech-to-Speech failed (${response.status})`);
        throw new BackendError(message, response.status, reply);
      }
      return await this.playConverted(dataUrl, reply, request, ticket);
    } catch (error) {
      if (isAbortError(error)) return undefined;
      throw error;
    } finally {
      ticket.finish();
    }
  }

  private async playConverted(
    dataUrl: string,
    reply: Reply,
    request: SpeechConversionRequest,
    ticket: VoiceRequestTicket,
  ): Promise<SpeechConversionResult | undefined> {
    const element = this.playback.sharedElement();
    // The device may have changed since the element was last routed; re-apply before each phrase.
    await this.playback.applyVoiceOutputDevice(element);
    if (!ticket.isCurrent()) return undefined;
    await this.playback.play(dataUrl, CONVERTED_SPEECH_VOLUME, request);
    return ticket.isCurrent() ? conversionResult(reply) : undefined;
  }
}
