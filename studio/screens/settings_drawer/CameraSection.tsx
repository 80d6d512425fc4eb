// The drawer's "Use Nuvora in other apps" switches. "Nuvora Camera": the live output as a camera for
// call and streaming apps, the device in use (a choice when there are several), and what to run once
// when there is none. "Nuvora Microphone": Avatar Voice as a microphone. "Output page": the live
// output as a page for OBS's browser source.

import { Mic, Webcam } from 'lucide-react';
import type { VirtualCameraState } from '../../core/controller/virtual_camera';
import type { VirtualMicrophoneState } from '../../core/controller/virtual_microphone';
import { OutputPageRow, type OutputPageRowProps } from './OutputPageRow';

export interface CameraSectionProps {
  camera: VirtualCameraState;
  onToggle: () => void;
  onChoose: (device: string) => void;
  microphone: VirtualMicrophoneState;
  onToggleMicrophone: () => void;
  /** The output page row; absent, the section has none. */
  output?: OutputPageRowProps;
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

const MICROPHONE_STATUS: Record<VirtualMicrophoneState['status'], string> = {
  off: 'Off',
  connecting: 'Connecting…',
  on: 'On — Avatar Voice plays into "Nuvora Voice"; call apps list "Nuvora Microphone"',
  unavailable: 'Not available',
};

function MicrophoneRow({ microphone, onToggleMicrophone }: CameraSectionProps) {
  const on = microphone.status === 'on' || microphone.status === 'connecting';
  return (
    <>
      <div className="connection-row">
        <button
          type="button"
          className={on ? 'primary-button' : 'secondary-button'}
          aria-pressed={on}
          onClick={onToggleMicrophone}
        >
          <Mic size={14} aria-hidden="true" />
          Nuvora Microphone
        </button>
        <span className="connection-result" aria-live="polite" data-microphone-status={microphone.status}>
          {MICROPHONE_STATUS[microphone.status]}
        </span>
      </div>
      {microphone.problem && <p className="drawer-field-error">{microphone.problem}</p>}
    </>
  );
}

export function CameraSection(props: CameraSectionProps) {
  const { camera, onToggle, onChoose } = props;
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
        <span className="connection-result" aria-live="polite" data-camera-status={camera.status}>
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
      <MicrophoneRow {...props} />
      {props.output && <OutputPageRow {...props.output} />}
    </section>
  );
}
