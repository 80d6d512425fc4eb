// Features that need a vendor account on the user's own studio server, told briefly where the
// failure happens; the settings drawer's set-up section says where each key goes and stays there.

export const SERVER_CONFIG_PATH = '~/.config/nuvora/server.conf';
export const CHECK_CONFIG_COMMAND = 'nuvora-server --check-config';

/** The server's recogniser has no speech-to-text service (its own text says which settings). */
export const SPEECH_TO_TEXT_MISSING_MESSAGE = 'Avatar Voice needs a speech-to-text service on your studio server.';

export interface ServiceSetupRow {
  feature: string;
  /** The lines that turn it on, in the config file's own form. */
  lines: string;
}

export const SERVICE_SETUP_ROWS: readonly ServiceSetupRow[] = [
  { feature: 'Cloud HD Live', lines: '[decart]\napi_key = …   (or [fal] key = …)' },
  { feature: 'Avatar Voice in the desktop window', lines: '[openai]\napi_key = …   (or [transcription] url = …)' },
  { feature: 'Translation', lines: '[openai]\napi_key = …   (or [gemini] api_key = …)' },
  { feature: 'Cloud voices and voice cloning', lines: '[elevenlabs]\napi_key = …   (or [cartesia] api_key = …)' },
];
