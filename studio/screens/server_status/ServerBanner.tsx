import { CircleAlert, LoaderCircle, RotateCw } from 'lucide-react';
import { useState } from 'react';
import { useController, useStudio } from '../../core/controller/use_studio';
import type { ServerStatus } from '../../core/backend/server_status';

/** What the banner shows of a report: nothing while a server answers or the first check runs. */
export function bannerOf(server: ServerStatus | null): { tone: 'working' | 'problem'; retry: boolean } | null {
  if (!server || !server.message) return null;
  switch (server.phase) {
    case 'starting':
      return { tone: 'working', retry: false };
    case 'lost':
    case 'failed':
      return { tone: 'problem', retry: true };
    default:
      return null;
  }
}

/**
 * The studio server's trouble, across the top of the window until it is over: starting, stopped, or
 * refused to start (with its own words and last log lines, and where the log is), with Retry.
 */
export function ServerBanner() {
  const controller = useController();
  const server = useStudio((state) => state.server);
  const [retrying, setRetrying] = useState(false);
  const banner = bannerOf(server);
  if (!server || !banner) return null;
  const retry = async () => {
    setRetrying(true);
    try {
      await controller.retryServer();
    } finally {
      setRetrying(false);
    }
  };
  const Icon = banner.tone === 'working' ? LoaderCircle : CircleAlert;
  return (
    <div
      className={`server-banner server-banner-${banner.tone}`}
      role={banner.tone === 'problem' ? 'alert' : 'status'}
      data-phase={server.phase}
    >
      <Icon size={18} aria-hidden="true" />
      <div className="server-banner-body">
        <p className="server-banner-message">{server.message}</p>
        {server.phase === 'failed' && server.logTail.length > 0 && (
          <pre className="server-banner-log" aria-label="The server's last log lines">
            {server.logTail.join('\n')}
          </pre>
        )}
        {server.phase === 'failed' && server.logFile && (
          <p className="server-banner-file">Full log: {server.logFile}</p>
        )}
      </div>
      {banner.retry && (
        <button type="button" className="primary-button server-banner-retry" disabled={retrying} onClick={retry}>
          <RotateCw size={14} aria-hidden="true" />
          Retry
        </button>
      )}
    </div>
  );
}
