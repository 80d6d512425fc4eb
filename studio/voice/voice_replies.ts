// Request bodies and reply mapping of the three voice endpoints, kept pure so every field rule can
// be checked without a network or an audio element.

import type { VoiceGender } from '../core/catalogues/accents';

export type { VoiceGender };

export const TRANSLATE_PATH = '/api/translate/speech';
export const PREVIEW_PATH = '/api/voices/preview';
export const SPEECH_TO_SPEECH_PATH = '/api/voice/speech-to-speech';

type Reply = Record<string, unknown>;

/** A spoken language as the speech facilities need it: display label and language tag. */
export interface LanguageTag {
  label: string;
  code: string;
}

export interface TranslateRequest extends PlaybackHooks {
  vpsUrl: string;
  authToken: string;
  text: string;
  sourceLang: string;
  targetLang: string;
  skipTranslation?: boolean;
  /** A custom cloned voice id. */
  voiceId?: string | null;
  cartesiaVoiceId?: string | null;
  speak: boolean;
  /** When given, audio goes here instead of the shared element (the talking avatar). */
  onAudioDataUrl?: (dataUrl: string) => void;
}

export interface PlaybackHooks {
  onPlaybackStart?: () => void;
  onPlaybackEnd?: () => void;
}

export interface TranslationEntry {
  id: string;
  sourceText: string;
  translatedText: string;
  sourceLang: string;
  targetLang: string;
  provider: string;
  voiceProvider: string;
  latencyMs: number;
}

export interface PreviewRequest {
  vpsUrl: string;
  authToken: string;
  text: string;
  cartesiaVoiceId?: string | null;
  elevenVoiceId?: string | null;
  accentSearch?: string | null;
  gender?: VoiceGender | null;
  voiceId?: string | null;
}

export interface VoicePreview {
  dataUrl: string | null;
  provider: string;
  warning?: string;
}

export interface SpeechConversionRequest extends PlaybackHooks {
  vpsUrl: string;
  authToken: string;
  audioBlob: Blob;
  /** An ElevenLabs voice id. */
  voiceId?: string | null;
  accentSearch?: string | null;
  gender?: VoiceGender | null;
}

export interface SpeechConversionResult {
  latencyMs: number;
  accentNotice?: string;
}

/** A reply's field when it is a non-empty string. */
export function replyText(reply: Reply, key: string): string | undefined {
  const value = reply[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function replyNumber(reply: Reply, key: string): number {
  const value = reply[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** Optional fields: empty and absent values are left out of the body. */
function optional(fields: Record<string, string | null | undefined>): Record<string, string> {
  const kept: Record<string, string> = {};
  for (const [key, value] of Object.entries(fields)) if (value) kept[key] = value;
  return kept;
}

/** "data:" + the reply's mime type (else audio/mpeg) + ";base64," + its audio, or null without audio. */
export function audioDataUrl(reply: Reply): string | null {
  const audio = replyText(reply, 'audioBase64');
  if (!audio) return null;
  return `data:${replyText(reply, 'audioMimeType') ?? 'audio/mpeg'};base64,${audio}`;
}

export function translateBody(request: TranslateRequest): Record<string, unknown> {
  return {
    text: request.text,
    sourceLang: request.sourceLang,
    targetLang: request.targetLang,
    skipTranslation: Boolean(request.skipTranslation),
    ...optional({ voiceId: request.voiceId, cartesiaVoiceId: request.cartesiaVoiceId }),
    speak: Boolean(request.speak),
  };
}

export function translationEntry(request: TranslateRequest, reply: Reply, nowMs: number): TranslationEntry {
  return {
    id: `tr-${nowMs}`,
    sourceText: replyText(reply, 'sourceText') ?? request.text,
    translatedText: replyText(reply, 'translatedText') ?? request.text,
    sourceLang: replyText(reply, 'sourceLang') ?? request.sourceLang,
    targetLang: replyText(reply, 'targetLang') ?? request.targetLang,
    provider: replyText(reply, 'provider') ?? 'demo',
    voiceProvider: replyText(reply, 'voiceProvider') ?? 'browser-fallback',
    latencyMs: replyNumber(reply, 'latencyMs'),
  };
}

/** The language tag of the label, or undefined when no language carries it. */
export function languageCodeFor(languages: readonly LanguageTag[], label: string): string | undefined {
  return languages.find((language) => language.label === label)?.code;
}

export function previewBody(request: PreviewRequest): Record<string, unknown> {
  return {
    ...optional({
      cartesiaVoiceId: request.cartesiaVoiceId,
      elevenVoiceId: request.elevenVoiceId,
      accentSearch: request.accentSearch,
      gender: request.gender,
      voiceId: request.voiceId,
    }),
    text: request.text,
  };
}

/**
 * voice:accent:gender:text, where voice is the first non-empty of the custom, ElevenLabs and Cartesia
 * ids (else "default"); every voiceless preview of one text therefore shares a key.
 */
export function previewCacheKey(request: PreviewRequest): string {
  const voice = request.voiceId || request.elevenVoiceId || request.cartesiaVoiceId || 'default';
  return `${voice}:${request.accentSearch ?? ''}:${request.gender ?? ''}:${request.text}`;
}

export function previewFromReply(reply: Reply): VoicePreview {
  const dataUrl = audioDataUrl(reply);
  if (dataUrl) return { dataUrl, provider: replyText(reply, 'provider') ?? 'elevenlabs' };
  const preview: VoicePreview = { dataUrl: null, provider: replyText(reply, 'provider') ?? 'browser-fallback' };
  const warning = replyText(reply, 'warning');
  if (warning) preview.warning = warning;
  return preview;
}

export function speechToSpeechBody(request: SpeechConversionRequest, audioBase64: string): Record<string, unknown> {
  return {
    audioBase64,
    audioMimeType: request.audioBlob.type || 'audio/webm',
    ...optional({ voiceId: request.voiceId, accentSearch: request.accentSearch, gender: request.gender }),
  };
}

export function conversionResult(reply: Reply): SpeechConversionResult {
  const result: SpeechConversionResult = { latencyMs: replyNumber(reply, 'latencyMs') };
  const notice = replyText(reply, 'accentNotice');
  if (notice) result.accentNotice = notice;
  return result;
}
