import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../ui/assets/studio.css';
import { getPlatformInfo } from './core/platform/command_channel';
import { installSchemeFetch } from './core/platform/scheme_fetch';

installSchemeFetch();

// Placeholder view until the studio controller lands: shows what the host reports about itself.
function PlatformProbe() {
  const [text, setText] = useState('Asking the host…');
  useEffect(() => {
    getPlatformInfo().then(
      (info) => setText(JSON.stringify(info)),
      (error: unknown) => setText(error instanceof Error ? error.message : String(error)),
    );
  }, []);
  return (
    <main className="platform-probe">
      <img src="/logo.png" alt="" width={64} height={64} />
      <h1>Nuvora</h1>
      <p data-testid="platform-info">{text}</p>
    </main>
  );
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <PlatformProbe />
    </StrictMode>,
  );
}
