import { StrictMode, useEffect, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import '../ui/assets/studio.css';
import { healingFetch } from './core/backend/session_healing';
import { StudioController } from './core/controller/studio_controller';
import { StudioProvider } from './core/controller/use_studio';
import { installSchemeFetch } from './core/platform/scheme_fetch';
import { StudioShell } from './screens/layout/StudioShell';
import { browserStudioPorts } from './studio_ports';

installSchemeFetch();

// Every caller of the studio server, whichever fetch it reaches, gets a new session when a restarted
// server refuses the old token (the controller made below renews it).
let studio: StudioController | null = null;
globalThis.fetch = healingFetch(globalThis.fetch.bind(globalThis), {
  baseUrl: () => studio?.state.settings.vpsUrl ?? '',
  renew: () => studio?.renewSession() ?? Promise.resolve(''),
});

declare global {
  interface Window {
    /** The running studio, for automation (browser and desktop-host tests drive it through this). */
    nuvoraStudio?: StudioController;
    /** Set by automation before start-up to replace the public STUN servers (tests use none). */
    nuvoraIceServers?: RTCIceServer[];
    /** Set by automation before start-up to draw the demo camera on the main thread only (benchmark baseline). */
    nuvoraDemoCanvasOnly?: boolean;
    /** Set by automation before start-up to encode the worker engines' frames on the main thread (benchmark baseline). */
    nuvoraEncodeOnMainThread?: boolean;
  }
}

// The composition root: the one controller of the run, on the one record of ports and engines.
const ports = browserStudioPorts({
  iceServers: window.nuvoraIceServers,
  demoCanvasOnly: window.nuvoraDemoCanvasOnly,
  encodeOnMainThread: window.nuvoraEncodeOnMainThread,
});
const controller = new StudioController(ports);
studio = controller;

// Marks the moment the first render is committed into #root (before its first paint), so start-up
// can be measured from outside (bench/host), and then starts the controller: listing the devices,
// asking for the session and installing the keyboard handler are not needed for the first picture,
// so they run once it is committed instead of ahead of it (~20 ms of the first render's task here).
function StartUp({ controller }: { controller: StudioController }) {
  useLayoutEffect(() => {
    if (performance.getEntriesByName('nuvora:mounted').length === 0) performance.mark('nuvora:mounted');
  }, []);
  useEffect(() => controller.start(), [controller]);
  // Code the first picture does not need, fetched once the page has nothing else to do.
  useEffect(() => whenIdle(() => void ports.prepareDemoEngine?.().catch(() => undefined)), []);
  return null;
}

/** Runs `work` when the page is idle (Safari has no idle callbacks: a second later there). */
function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(work, { timeout: 5000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(work, 1000);
  return () => clearTimeout(handle);
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StudioProvider controller={controller}>
        <StudioShell />
        <StartUp controller={controller} />
      </StudioProvider>
    </StrictMode>,
  );
  window.nuvoraStudio = controller;
  // A page kept for back/forward navigation comes back alive; only a real unload ends the run.
  window.addEventListener('pagehide', (event) => {
    if (!event.persisted) controller.teardown();
  });
}
