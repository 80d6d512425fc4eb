import { Check, Plug, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { FetchPort } from '../../core/backend/backend_access';
import type { ProviderAvailability } from '../../core/backend/provider_availability';
import type { StudioSettings } from '../../core/settings/studio_settings';
import { checkServiceAddress } from './service_address';
import { fetchStudioSession } from '../../core/backend/studio_session';
import { checkServiceConnectionAt, type ProbeCredentials } from './service_probe';
import { statusChips } from './status_chips';
import { ServiceSetup } from './ServiceSetup';

export interface SettingsDrawerProps {
  open: boolean;
  settings: StudioSettings;
  providers: ProviderAvailability;
  onClose: () => void;
  onSave: (settings: StudioSettings) => void;
  /** Defaults to the global fetch. */
  fetch?: FetchPort;
  /** The studio's session at its saved address; other addresses are checked with a session of their own. */
  session?: ProbeCredentials;
  /** Sections that act at once (not kept for Save), after the connection. */
  children?: ReactNode;
}

const sameBase = (a: string, b: string) => a.trim().replace(/\/+$/, '') === b.trim().replace(/\/+$/, '');

// Set once an open drawer has been shown, so that only a real close slides the panel out (the
// closed drawer of the first render stays still).
let shownOnce = false;

function StatusSection({ providers }: { providers: ProviderAvailability }) {
  return (
    <section className="drawer-section" aria-label="Studio Status">
      <h3>Studio Status</h3>
      <div className="status-chips">
        {statusChips(providers).map((chip) => (
          <div key={chip.name} className={chip.active ? 'status-chip active' : 'status-chip'}>
            <span>{chip.name}</span>
            <strong>{chip.active ? 'Active' : 'Preview'}</strong>
          </div>
        ))}
      </div>
    </section>
  );
}

interface ConnectionProps {
  address: string;
  onAddress: (typed: string) => void;
  error: string | null;
  fetchPort: FetchPort;
  credentialsFor: (address: string) => ProbeCredentials;
}

function ConnectionSection({ address, onAddress, error, fetchPort, credentialsFor }: ConnectionProps) {
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const check = async () => {
    setChecking(true);
    setResult(null);
    const text = await checkServiceConnectionAt(address.trim(), fetchPort, credentialsFor(address.trim()));
    if (!alive.current) return;
    setResult(text);
    setChecking(false);
  };
  return (
    <section className="drawer-section" aria-label="Connection">
      <h3>Connection</h3>
      <label className="drawer-field">
        Service address
        <input
          type="url"
          className="room-code-input"
          value={address}
          spellCheck={false}
          aria-invalid={error !== null}
          aria-describedby={error ? 'service-address-error' : undefined}
          onChange={(event) => onAddress(event.target.value)}
        />
      </label>
      {error && (
        <p className="drawer-field-error" id="service-address-error">
          {error}
        </p>
      )}
      <div className="connection-row">
        <button type="button" className="secondary-button" disabled={checking || error !== null} onClick={check}>
          <Plug size={14} aria-hidden="true" />
          {checking ? 'Checking…' : 'Check Service Connection'}
        </button>
        {result !== null && (
          <span className="connection-result" role="status">
            {result}
          </span>
        )}
      </div>
    </section>
  );
}

/** The preferences panel: capability chips, the connection check and where the keys go. */
export function SettingsDrawer({
  open,
  settings,
  providers,
  onClose,
  onSave,
  fetch,
  session,
  children,
}: SettingsDrawerProps) {
  // The drawer is made afresh on every open and close, so this copy is the then current settings.
  const [draft] = useState(settings);
  const [address, setAddress] = useState(settings.vpsUrl);
  const addressCheck = checkServiceAddress(address);
  const addressError = addressCheck.ok ? null : addressCheck.error;
  const [slideOut] = useState(() => !open && shownOnce);
  useEffect(() => {
    if (open) shownOnce = true;
  }, [open]);
  const fetchPort: FetchPort = fetch ?? ((input, init) => globalThis.fetch(input, init));
  const credentialsFor = (typed: string): ProbeCredentials => {
    if (session && sameBase(typed, settings.vpsUrl)) return session;
    const fresh = () => fetchStudioSession(typed, fetchPort).then((reply) => reply.accessToken);
    return { token: fresh, renew: fresh };
  };
  const className = ['settings-drawer', open ? 'open' : 'closed', slideOut ? 'slide-out' : ''].join(' ').trim();
  return (
    <div className={className} data-slot="settings-drawer" data-open={open}>
      <div className="drawer-scrim" aria-hidden={!open} onClick={open ? onClose : undefined} />
      <div
        className="drawer-panel"
        role="dialog"
        aria-modal="true"
        aria-label="Studio preferences"
        aria-hidden={!open}
        inert={!open}
      >
        <div className="drawer-head">
          <h2>Studio Preferences</h2>
          <button type="button" className="icon-button" aria-label="Close preferences" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div className="drawer-body">
          <StatusSection providers={providers} />
          <ConnectionSection
            address={address}
            onAddress={setAddress}
            error={addressError}
            fetchPort={fetchPort}
            credentialsFor={credentialsFor}
          />
          {children}
          <ServiceSetup />
        </div>
        <div className="drawer-foot">
          <button type="button" className="secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="primary-button"
            disabled={!addressCheck.ok}
            onClick={() => {
              if (!addressCheck.ok) return;
              onSave({ ...draft, vpsUrl: addressCheck.address });
              onClose();
            }}
          >
            <Check size={14} aria-hidden="true" />
            Save Preferences
          </button>
        </div>
      </div>
    </div>
  );
}
