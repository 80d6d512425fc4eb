// Qt 6.4's web engine refuses fetch() of custom-scheme URLs ("URL scheme is not supported") while
// XMLHttpRequest of the same URLs works. Under the app scheme we route fetch() of the app's own
// URLs through XHR, so portraits and libraries that fetch same-origin files behave as in a browser.
// Every other fetch goes to the original implementation untouched.

const APP_SCHEME = 'nuvora:';

function parseResponseHeaders(raw: string): Headers {
  const headers = new Headers();
  for (const line of raw.trim().split(/[\r\n]+/)) {
    const colon = line.indexOf(':');
    if (colon <= 0) continue;
    try {
      headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
    } catch {
      // A header name the Headers class refuses is dropped rather than failing the request.
    }
  }
  return headers;
}

function fetchThroughXhr(url: string, init: RequestInit | undefined): Promise<Response> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const signal = init?.signal ?? null;
    const abortError = () => new DOMException('The operation was aborted.', 'AbortError');
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    const onAbort = () => {
      xhr.abort();
      reject(abortError());
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    xhr.open(init?.method ?? 'GET', url);
    xhr.responseType = 'arraybuffer';
    new Headers(init?.headers).forEach((value, name) => xhr.setRequestHeader(name, value));
    xhr.onload = () => {
      signal?.removeEventListener('abort', onAbort);
      resolve(
        new Response(xhr.response as ArrayBuffer, {
          status: xhr.status || 200,
          statusText: xhr.statusText,
          headers: parseResponseHeaders(xhr.getAllResponseHeaders()),
        }),
      );
    };
    xhr.onerror = () => {
      signal?.removeEventListener('abort', onAbort);
      reject(new TypeError(`Failed to load ${url}`));
    };
    xhr.send((init?.body as XMLHttpRequestBodyInit | null | undefined) ?? null);
  });
}

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** Installs the shim when the page itself runs under the app scheme; elsewhere does nothing. */
export function installSchemeFetch(scope: typeof globalThis = globalThis): void {
  if (scope.location?.protocol !== APP_SCHEME) return;
  const original = scope.fetch.bind(scope);
  const host = scope.location.host;
  scope.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    // Compared by scheme and host: custom-scheme URLs may report an opaque origin.
    const url = new URL(requestUrl(input), scope.location.href);
    if (url.protocol !== APP_SCHEME || url.host !== host) return original(input, init);
    const merged: RequestInit | undefined =
      input instanceof Request ? { method: input.method, headers: input.headers, signal: input.signal, ...init } : init;
    return fetchThroughXhr(url.href, merged);
  };
}
