// The user's own voice sample: loaded locally (object URL and duration) and registered with the
// StudioBackend, which answers with the cloned voice identifiers.

import {
  BackendError,
  backendHeaders,
  backendUrl,
  failureMessage,
  readJsonObject,
  type FetchPort,
} from '../core/backend/backend_access';
import { blobToBase64 } from './base64';

export const REGISTER_PATH = '/api/voices/register';
export const NO_SAMPLE_FILE_MESSAGE = 'No local audio file attached to voice sample.';

/** A local audio file (a File satisfies it). */
export interface SampleFile extends Blob {
  readonly name: string;
}

export interface VoiceSample {
  id: string;
  name: string;
  url: string;
  durationSec: number;
  sizeBytes: number;
  file: SampleFile | null;
  remoteVoiceId?: string;
  cartesiaVoiceId?: string | null;
  elevenVoiceId?: string | null;
}

export interface VoiceRegistrationReply {
  voiceId: string;
  cartesiaVoiceId?: string | null;
  elevenVoiceId?: string | null;
  [field: string]: unknown;
}

/** What loading needs of an audio element to read a file's duration. */
export interface MetadataAudioElement {
  preload: string;
  src: string;
  readonly duration: number;
  onloadedmetadata: ((event: Event) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
}

export interface LoadVoiceSampleOptions {
  createObjectURL?: (file: Blob) => string;
  createAudioElement?: () => MetadataAudioElement;
  now?: () => number;
}

function readDuration(url: string, audio: MetadataAudioElement): Promise<number> {
  return new Promise((resolve) => {
    audio.onloadedmetadata = () => resolve(Number.isFinite(audio.duration) ? audio.duration : 0);
    audio.onerror = () => resolve(0);
    audio.preload = 'metadata';
    audio.src = url;
  });
}

/** Never fails: unreadable metadata gives a duration of 0. */
export async function loadVoiceSample(file: SampleFile, options: LoadVoiceSampleOptions = {}): Promise<VoiceSample> {
  const createObjectURL = options.createObjectURL ?? ((blob) => URL.createObjectURL(blob));
  const createAudio = options.createAudioElement ?? (() => new Audio());
  const url = createObjectURL(file);
  let durationSec = 0;
  try {
    durationSec = await readDuration(url, createAudio());
  } catch {
    durationSec = 0;
  }
  return {
    id: `voice-${(options.now ?? Date.now)()}`,
    name: file.name,
    url,
    durationSec,
    sizeBytes: file.size,
    file,
  };
}

export interface RegisterVoiceSampleOptions {
  fetch?: FetchPort;
}

/** Registers the sample's file; the bearer header is sent only when there is a token. */
export async function registerVoiceSample(
  vpsUrl: string,
  sample: VoiceSample,
  token: string | null | undefined,
  options: RegisterVoiceSampleOptions = {},
): Promise<VoiceRegistrationReply> {
  const file = sample.file;
  if (!file) throw new Error(NO_SAMPLE_FILE_MESSAGE);
  const body = {
    name: sample.name,
    mimeType: file.type || 'audio/wav',
    durationSec: sample.durationSec,
    audioBase64: await blobToBase64(file),
  };
  const doFetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const response = await doFetch(backendUrl(vpsUrl, REGISTER_PATH), {
    method: 'POST',
    headers: backendHeaders(token, true),
    body: JSON.stringify(body),
  });
  if (!response.ok) {
    const reply = await readJsonObject(response);
    const message = failureMessage(reply, `VPS voice registration failed (${response.status}).`);
    throw new BackendError(message, response.status, reply);
  }
  return (await response.json()) as VoiceRegistrationReply;
}
