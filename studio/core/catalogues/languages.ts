// Spoken languages. The label is what controls hold, the studio stores and the backend receives; the
// code is only for speech facilities that need a language tag.

export interface SpokenLanguage {
  code: string;
  label: string;
}

export const SPOKEN_LANGUAGES: readonly SpokenLanguage[] = Object.freeze([
  { code: 'en-US', label: 'English' },
  { code: 'es-ES', label: 'Spanish' },
  { code: 'fr-FR', label: 'French' },
  { code: 'de-DE', label: 'German' },
  { code: 'pt-BR', label: 'Portuguese' },
  { code: 'it-IT', label: 'Italian' },
  { code: 'ja-JP', label: 'Japanese' },
  { code: 'zh-CN', label: 'Mandarin' },
  { code: 'ar-SA', label: 'Arabic' },
  { code: 'hi-IN', label: 'Hindi' },
]);

export function findLanguage(label: string | null | undefined): SpokenLanguage | undefined {
  return SPOKEN_LANGUAGES.find((language) => language.label === label);
}

/** Speech recognition needs some tag: an unknown label falls back to the first row. */
export function recognitionLanguageCode(label: string | null | undefined): string {
  return (findLanguage(label) ?? SPOKEN_LANGUAGES[0]).code;
}

/** Speech synthesis leaves the language unset rather than guess. */
export function synthesisLanguageCode(label: string | null | undefined): string | undefined {
  return findLanguage(label)?.code;
}
