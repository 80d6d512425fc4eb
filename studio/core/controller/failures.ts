// How a failure reaches the user and how release steps fail: one rule for every operation.

/**
 * The failure's own message when it has one, else the fixed fallback. Vendor clients throw plain
 * strings and plain objects with a message as well as Errors, so all three speak for themselves.
 */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string') return error.trim() ? error : fallback;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message.trim() ? message : fallback;
}

/** Runs a release step; a step that throws or rejects does not stop the ones after it. */
export function quietly(step: () => unknown): void {
  try {
    const result = step();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // Releasing is best effort.
  }
}
