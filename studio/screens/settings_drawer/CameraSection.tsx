// The drawer's "Nuvora Camera" switch: the live output as a camera for call and streaming apps,
// the device in use (a choice when there are several), and what to run once when there is none.

import { Webcam } from 'lucide-react';
import type { VirtualCameraState } from '../../core/controller/virtual_camera';

export interface CameraSectionProps {
  camera: VirtualCameraState;
  onToggle: () => void;
  onChoose: (device: string) => void;
}

function statusText(camera: VirtualCameraState): string {
  switch (camera.status) {
    case 'connecting':
      return 'Connecting…';
    case 'on':
      return `On — apps list it as "${camera.label}" (${camera.device})`;
    case 'unavailable':
      return 'Not available';
    default:
      return 'Off';
  }
}

export function CameraSection({ camera, onToggle, onChoose }: CameraSectionProps) {
  const on = camera.status === 'on' || camera.status === 'connecting';
  return (
    <section className="drawer-section" aria-label="Use Nuvora in other apps">
      <h3>Use Nuvora in other apps</h3>
      <div className="connection-row">
        <button
          type="button"
          className={on ? 'primary-button' : 'secondary-button'}
          aria-pressed={on}
          onClick={onToggle}
        >
          <Webcam size={14} aria-hidden="true" />
          Nuvora Camera
        </button>
        <span className="connection-result" role="status" data-camera-status={camera.status}>
          {statusText(camera)}
        </span>
      </div>
      {camera.devices.length > 1 && (
        <label className="drawer-field">
          Camera device
          <select value={camera.device || camera.devices[0].path} onChange={(event) => onChoose(event.target.value)}>
            {camera.devices.map((device) => (
              <option key={device.path} value={device.path}>
                {device.label} ({device.path})
              </option>
            ))}
          </select>
        </label>
      )}
      {camera.problem && (
        <p className="drawer-field-error" data-slot="camera-problem">
          {camera.problem}
        </p>
      )}
      {camera.setup.length > 0 && (
        <pre className="camera-setup" data-slot="camera-setup">
          {camera.setup.join('\n')}
        </pre>
      )}
    </section>
  );
}
