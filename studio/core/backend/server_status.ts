// The desktop host's report on the studio server it watches (and may have started): its phase, what
// to tell the user, the server's last log lines when it failed, and a count that grows each time a
// server comes to answer, so the studio knows to fetch a new session.

export type ServerPhase = 'checking' | 'starting' | 'running' | 'external' | 'lost' | 'failed';

export interface ServerStatus {
  phase: ServerPhase;
  message: string;
  logTail: readonly string[];
  generation: number;
  /** host:port, e.g. "127.0.0.1:8787". */
  address: string;
  /** Where the host writes the server's output. */
  logFile: string;
}

const PHASES: readonly ServerPhase[] = ['checking', 'starting', 'running', 'external', 'lost', 'failed'];

/** Reads the host's reply; anything not of its shape is no status. */
export function parseServerStatus(value: unknown): ServerStatus | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const phase = PHASES.find((known) => known === record.phase);
  if (!phase || typeof record.generation !== 'number' || typeof record.address !== 'string') return null;
  const tail = Array.isArray(record.logTail) ? record.logTail.filter((line) => typeof line === 'string') : [];
  return {
    phase,
    message: typeof record.message === 'string' ? record.message : '',
    logTail: tail,
    generation: record.generation,
    address: record.address,
    logFile: typeof record.logFile === 'string' ? record.logFile : '',
  };
}

/** A server that answers requests now. */
export function isAnswering(phase: ServerPhase): boolean {
  return phase === 'running' || phase === 'external';
}

/**
 * Whether the studio's address is the server the host watches: http on its loopback port, written
 * as 127.0.0.1 or localhost, with or without a trailing slash. A remote address is not the host's.
 */
export function isWatchedAddress(vpsUrl: string, address: string): boolean {
  let url: URL;
  try {
    url = new URL(vpsUrl.trim());
  } catch {
    return false;
  }
  if (url.protocol !== 'http:' || (url.pathname !== '/' && url.pathname !== '')) return false;
  const host = url.hostname === 'localhost' ? '127.0.0.1' : url.hostname;
  return `${host}:${url.port || '80'}` === address;
}
