// Offering a file to the user: a temporary object address behind a download link, released a few
// seconds later so the browser has read it by then.

import type { TimerPort } from './timer_port';

export const DOWNLOAD_URL_RELEASE_MS = 3000;

export type SaveFile = (file: Blob, fileName: string) => void;

export interface DownloadEnvironment {
  document: Pick<Document, 'createElement' | 'body'>;
  urls: Pick<typeof URL, 'createObjectURL' | 'revokeObjectURL'>;
  timers: Pick<TimerPort, 'setTimeout'>;
}

export function browserDownloads({ document, urls, timers }: DownloadEnvironment): SaveFile {
  return (file, fileName) => {
    const url = urls.createObjectURL(file);
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.append(link);
    link.click();
    link.remove();
    timers.setTimeout(() => urls.revokeObjectURL(url), DOWNLOAD_URL_RELEASE_MS);
  };
}
