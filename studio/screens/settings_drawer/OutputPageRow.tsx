// The drawer's output page row: the address of the page OBS's browser source (or any browser)
// opens to show the live output, with its watch-only key, to copy; Revoke makes it stop working.

import { Copy, MonitorPlay } from 'lucide-react';
import { useState } from 'react';
import type { OutputPageState } from '../../core/controller/other_apps_state';

export interface OutputPageRowProps {
  outputPage: OutputPageState;
  onShow: () => void;
  onRevoke: () => void;
  /** Puts text on the clipboard; defaults to the browser's. */
  copyText?: (text: string) => Promise<void>;
}

const STATUS: Record<OutputPageState['status'], string> = {
  off: 'Off',
  asking: 'Asking the studio server…',
  on: 'On — open the address in OBS (Browser source) or any browser',
  unavailable: 'Not available',
};

export function OutputPageRow({ outputPage, onShow, onRevoke, copyText }: OutputPageRowProps) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    const write = copyText ?? ((text: string) => navigator.clipboard.writeText(text));
    write(outputPage.address).then(
      () => setCopied(true),
      () => setCopied(false),
    );
  };
  return (
    <>
      <div className="connection-row">
        <button
          type="button"
          className={outputPage.status === 'on' ? 'primary-button' : 'secondary-button'}
          aria-pressed={outputPage.status === 'on'}
          onClick={onShow}
          disabled={outputPage.status === 'asking'}
        >
          <MonitorPlay size={14} aria-hidden="true" />
          Output page
        </button>
        <span className="connection-result" aria-live="polite" data-output-page-status={outputPage.status}>
          {STATUS[outputPage.status]}
        </span>
      </div>
      {outputPage.address && (
        <div className="connection-row">
          <input
            className="room-code-input output-page-address"
            aria-label="Output page address"
            readOnly
            value={outputPage.address}
            onFocus={(event) => event.currentTarget.select()}
          />
          <button type="button" className="secondary-button" onClick={copy}>
            <Copy size={14} aria-hidden="true" />
            {copied ? 'Copied' : 'Copy'}
          </button>
          <button type="button" className="secondary-button" onClick={onRevoke}>
            Revoke
          </button>
        </div>
      )}
      {outputPage.problem && <p className="drawer-field-error">{outputPage.problem}</p>}
    </>
  );
}
