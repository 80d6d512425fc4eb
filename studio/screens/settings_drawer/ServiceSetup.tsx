import { ShieldCheck } from 'lucide-react';
import { CHECK_CONFIG_COMMAND, SERVER_CONFIG_PATH, SERVICE_SETUP_ROWS } from '../../core/backend/service_setup';

export const SERVICE_SETUP_ID = 'service-setup';

/** What this product runs on: the user's own studio server and keys, and where each key goes. */
export function ServiceSetup() {
  return (
    <section className="drawer-info service-setup" id={SERVICE_SETUP_ID} aria-label="Your studio server and keys">
      <ShieldCheck size={16} aria-hidden="true" />
      <div>
        <strong>Your studio server and keys</strong>
        <p>
          Nuvora runs on your own studio server (<code>nuvora-server</code>, on this computer unless you chose another
          address) with your own vendor accounts; the keys stay on the server and never reach this window. Put the keys
          you have in <code>{SERVER_CONFIG_PATH}</code>, readable by you only, then run{' '}
          <code>{CHECK_CONFIG_COMMAND}</code> to see what is set and restart the server.
        </p>
        <dl>
          {SERVICE_SETUP_ROWS.map((row) => (
            <div key={row.feature}>
              <dt>{row.feature}</dt>
              <dd>
                <pre>{row.lines}</pre>
              </dd>
            </div>
          ))}
        </dl>
        <p>With nothing configured, Demo Preview, local speech and studio preview clips still work.</p>
      </div>
    </section>
  );
}
