// What the user is told when the window's policy refuses a connection: which address, and why.
// Heard as the document's securitypolicyviolation events; only connections count (connect-src).

export interface PolicyRefusal {
  effectiveDirective?: string;
  violatedDirective?: string;
  blockedURI?: string;
}

/** The origin of a refused connection, or null for refusals of anything else. */
export function refusedConnectionOrigin(event: PolicyRefusal): string | null {
  const directive = event.effectiveDirective || event.violatedDirective || '';
  if (!directive.startsWith('connect-src')) return null;
  try {
    const url = new URL(event.blockedURI ?? '');
    return url.origin === 'null' ? null : url.origin;
  } catch {
    return null;
  }
}

export function policyRefusalText(origin: string): string {
  return (
    `The window refused to connect to ${origin}: it only connects to this computer, your vendors and the ` +
    'studio servers you allowed. Save that address in Settings to be asked.'
  );
}
