// The pure rules of dictation: which words a recogniser event carries, and whether a line is new
// enough to deliver (the same line within 2.5 s, ignoring letter case, is a duplicate — a fast flush
// and the recogniser's own later final often carry the same words).

export const FAST_FLUSH_DELAY_MS = 550;
export const FAST_FLUSH_MIN_CHARS = 4;
export const DUPLICATE_WINDOW_MS = 2500;
export const DICTATION_RESUME_DELAY_MS = 180;

export interface RecognitionAlternative {
  transcript: string;
}

export interface RecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: RecognitionAlternative | undefined;
}

export interface RecognitionResultEvent {
  readonly resultIndex: number;
  readonly results: ArrayLike<RecognitionResult>;
}

/** What dictation needs of a recogniser (SpeechRecognition and webkitSpeechRecognition satisfy it). */
export interface RecognizerPort {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  /** `message`, when given, explains the error to the user (the studio server's recogniser gives one). */
  onerror: ((event: { error: string; message?: string; transient?: boolean }) => void) | null;
  onend: (() => void) | null;
  /** Fired once listening has begun (the studio server's recogniser: once the server is ready). */
  onstart?: (() => void) | null;
  start(): void;
  stop(): void;
}

/** Where the studio server is and the session token it gave, for the server's recogniser. */
export interface RecognitionService {
  vpsUrl: string;
  accessToken: string;
}

export interface EventWords {
  /** Best transcripts of the final results, in order (untrimmed, possibly empty). */
  finals: string[];
  /** The non-final transcripts joined and trimmed. */
  interim: string;
}

/** Walks the event's results from its first changed index. */
export function wordsOf(event: RecognitionResultEvent): EventWords {
  const finals: string[] = [];
  let interim = '';
  for (let i = Math.max(0, event.resultIndex); i < event.results.length; i++) {
    const result = event.results[i];
    if (!result) continue;
    const transcript = result[0]?.transcript ?? '';
    if (result.isFinal) finals.push(transcript);
    else interim += transcript;
  }
  return { finals, interim: interim.trim() };
}

export interface FlushMemory {
  readonly text: string;
  readonly at: number;
}

export const EMPTY_FLUSH_MEMORY: FlushMemory = { text: '', at: 0 };

/** The trimmed line to deliver at `now` (epoch ms) and the memory after it, or null to drop it. */
export function acceptLine(
  memory: FlushMemory,
  text: string,
  now: number,
): { line: string; memory: FlushMemory } | null {
  const line = text.trim();
  if (!line) return null;
  const duplicate = line.toLowerCase() === memory.text.toLowerCase() && now - memory.at < DUPLICATE_WINDOW_MS;
  if (duplicate) return null;
  return { line, memory: { text: line, at: now } };
}

export function wantsFastFlush(interim: string): boolean {
  return interim.length >= FAST_FLUSH_MIN_CHARS;
}
