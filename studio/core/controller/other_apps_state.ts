// What the studio state holds of the camera and microphone for other apps (kept apart from
// their controllers, which read the studio state).

export interface CameraDeviceEntry {
  path: string;
  label: string;
  nuvora: boolean;
}

export type VirtualCameraStatus = 'off' | 'connecting' | 'on' | 'unavailable';

export interface VirtualCameraState {
  status: VirtualCameraStatus;
  /** The device written to (its path), once open. */
  device: string;
  label: string;
  devices: CameraDeviceEntry[];
  /** What went wrong, for the drawer; empty when nothing did. */
  problem: string;
  /** Commands that create the device, when there is none. */
  setup: string[];
}

export const VIRTUAL_CAMERA_OFF: Readonly<VirtualCameraState> = Object.freeze({
  status: 'off',
  device: '',
  label: '',
  devices: [],
  problem: '',
  setup: [],
});

export interface VirtualMicrophoneState {
  status: 'off' | 'connecting' | 'on' | 'unavailable';
  problem: string;
}

export const VIRTUAL_MICROPHONE_OFF: Readonly<VirtualMicrophoneState> = Object.freeze({ status: 'off', problem: '' });

/** The output page for browser sources: its address (with the watch-only key) once asked for. */
export interface OutputPageState {
  status: 'off' | 'asking' | 'on' | 'unavailable';
  address: string;
  problem: string;
}

export const OUTPUT_PAGE_OFF: Readonly<OutputPageState> = Object.freeze({ status: 'off', address: '', problem: '' });
