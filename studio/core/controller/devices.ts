// Media devices: the lists the pickers show and the one camera-and-microphone request of a live
// session. Failures never escape: a missing facility or a refusal yields no stream.

import type { MediaDeviceEntry } from './studio_state';

export type MediaDevicesPort = Pick<MediaDevices, 'enumerateDevices' | 'getUserMedia'>;

export interface DeviceLists {
  cameras: MediaDeviceEntry[];
  microphones: MediaDeviceEntry[];
  speakers: MediaDeviceEntry[];
}

export function splitDevices(devices: readonly Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>[]): DeviceLists {
  const of = (kind: MediaDeviceKind) =>
    devices.filter((device) => device.kind === kind).map(({ deviceId, label }) => ({ deviceId, label }));
  return { cameras: of('videoinput'), microphones: of('audioinput'), speakers: of('audiooutput') };
}

export interface CaptureChoice {
  cameraId: string;
  micId: string;
  /** The GPU worker takes 1080p at 60 fps; every other road takes 720p at 30. */
  highDefinition: boolean;
}

export function captureConstraints({ cameraId, micId, highDefinition }: CaptureChoice): MediaStreamConstraints {
  return {
    video: {
      ...(cameraId ? { deviceId: { exact: cameraId } } : {}),
      width: { ideal: highDefinition ? 1920 : 1280 },
      height: { ideal: highDefinition ? 1080 : 720 },
      frameRate: { ideal: highDefinition ? 60 : 30 },
    },
    audio: {
      ...(micId ? { deviceId: { exact: micId } } : {}),
      echoCancellation: true,
      noiseSuppression: true,
      autoGainControl: true,
    },
  };
}

export async function listDevices(mediaDevices: MediaDevicesPort | null | undefined): Promise<DeviceLists | null> {
  if (!mediaDevices?.enumerateDevices) return null;
  try {
    return splitDevices(await mediaDevices.enumerateDevices());
  } catch {
    return null;
  }
}

export async function requestCapture(
  mediaDevices: MediaDevicesPort | null | undefined,
  choice: CaptureChoice,
): Promise<MediaStream | null> {
  if (!mediaDevices?.getUserMedia) return null;
  try {
    return await mediaDevices.getUserMedia(captureConstraints(choice));
  } catch {
    return null;
  }
}
