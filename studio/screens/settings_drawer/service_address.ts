// The drawer's one editable field: the studio service's base address (`vpsUrl`). Every backend
// call and the room socket are built from it, so only a plain http(s) base address is taken.

export type AddressCheck = { ok: true; address: string } | { ok: false; error: string };

export const ADDRESS_NOT_HTTP = 'Enter the service address as an http:// or https:// URL';
export const ADDRESS_WITH_LOGIN = 'Leave user name and password out of the service address';
export const ADDRESS_WITH_QUERY = 'The service address takes no query or fragment';

/** The trimmed address when it is an http(s) base URL, else what is wrong with it. */
export function checkServiceAddress(typed: string): AddressCheck {
  const address = typed.trim();
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return { ok: false, error: ADDRESS_NOT_HTTP };
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname)
    return { ok: false, error: ADDRESS_NOT_HTTP };
  // A login in the address would be stored in the clear with the settings.
  if (url.username || url.password) return { ok: false, error: ADDRESS_WITH_LOGIN };
  // Paths such as "/health" are appended to the address; a query or fragment would swallow them.
  if (url.search || url.hash || address.includes('?') || address.includes('#'))
    return { ok: false, error: ADDRESS_WITH_QUERY };
  return { ok: true, address };
}

/** How a result names the address it probed: its host and port. */
export function probedHost(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}
