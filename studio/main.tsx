import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../ui/assets/studio.css';
import { StudioController } from './core/controller/studio_controller';
import { StudioProvider } from './core/controller/use_studio';
import { installSchemeFetch } from './core/platform/scheme_fetch';
import { PeerRoomLink } from './engines/peer_room/peer_room_link';
import { StudioShell } from './screens/layout/StudioShell';

installSchemeFetch();

declare global {
  interface Window {
    /** The running studio, for automation (browser and desktop-host tests drive it through this). */
    nuvoraStudio?: StudioController;
  }
}

// The composition root: the one controller of the run, with every engine that exists plugged in.
const peerRoom = new PeerRoomLink();
const controller = new StudioController({
  engines: { peerRoom },
  generateRoomCode: () => peerRoom.generateRoomCode(),
});

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StudioProvider controller={controller}>
        <StudioShell />
      </StudioProvider>
    </StrictMode>,
  );
  controller.start();
  window.nuvoraStudio = controller;
  // A page kept for back/forward navigation comes back alive; only a real unload ends the run.
  window.addEventListener('pagehide', (event) => {
    if (!event.persisted) controller.teardown();
  });
}
