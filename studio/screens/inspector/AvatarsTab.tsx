import { TriangleAlert } from 'lucide-react';
import type { EngineMode, MediaDeviceEntry } from '../../core/controller/studio_state';
import { deviceOptions } from './avatar_rules';
import { FeaturedAvatars } from './FeaturedAvatars';
import type { InspectorProps } from './inspector_props';
import { Section } from './Section';
import { UploadedAvatars } from './UploadedAvatars';

const ENGINE_MODES: readonly { mode: EngineMode; label: string }[] = [
  { mode: 'decart', label: 'Cloud HD Live' },
  { mode: 'demo', label: 'Demo Preview' },
];

function EngineModeSection({ engineMode, onChangeEngineMode, hasDecartKey }: InspectorProps) {
  return (
    <Section title="Live Video Engine" hint="Real-time swap">
      <div className="segments" role="group" aria-label="Live video engine">
        {ENGINE_MODES.map(({ mode, label }) => (
          <button
            key={mode}
            type="button"
            className={engineMode === mode ? 'segment active' : 'segment'}
            aria-pressed={engineMode === mode}
            onClick={() => onChangeEngineMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
      {engineMode === 'decart' && !hasDecartKey && (
        <p className="inspector-warning" role="note">
          <TriangleAlert size={13} aria-hidden="true" />
          <span>
            Cloud HD Live activates automatically once your Nuvo Cloud video engine is connected. Use{' '}
            <strong>Demo Preview</strong> to test right now.
          </span>
        </p>
      )}
      {engineMode === 'decart' && !hasDecartKey && <VideoKeySetup />}
    </Section>
  );
}

/** Where a video vendor's key goes, as text to read and copy. */
function VideoKeySetup() {
  return (
    <div className="key-setup" aria-label="How to connect Cloud HD Live">
      <p>
        To connect it, put a Decart or fal key in <code>~/.config/nuvora/server.conf</code> (readable by you only):
      </p>
      <pre>{VIDEO_KEY_LINES}</pre>
      <p>
        Then run <code>nuvora-server --check-config</code> to see what is set, and restart the studio server.
      </p>
    </div>
  );
}

const VIDEO_KEY_LINES = '[decart]\napi_key = YOUR_DECART_KEY\n# or\n[fal]\nkey = YOUR_FAL_KEY';

function DevicePicker({
  label,
  kind,
  devices,
  value,
  onChange,
}: {
  label: string;
  kind: 'Camera' | 'Microphone';
  devices: readonly MediaDeviceEntry[];
  value: string;
  onChange: (deviceId: string) => void;
}) {
  return (
    <label className="inspector-field">
      <span>{label}</span>
      <select className="inspector-select" value={value} onChange={(event) => onChange(event.target.value)}>
        {deviceOptions(devices, kind).map((option) => (
          <option key={option.value || 'default'} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function DevicesSection(props: InspectorProps) {
  return (
    <Section title="Camera & Mic Devices">
      <DevicePicker
        label="Camera"
        kind="Camera"
        devices={props.cameras}
        value={props.selectedCameraId}
        onChange={props.onSelectCamera}
      />
      <DevicePicker
        label="Microphone"
        kind="Microphone"
        devices={props.mics}
        value={props.selectedMicId}
        onChange={props.onSelectMic}
      />
    </Section>
  );
}

export function AvatarsTab(props: InspectorProps) {
  return (
    <>
      <EngineModeSection {...props} />
      <FeaturedAvatars {...props} />
      <UploadedAvatars {...props} />
      <DevicesSection {...props} />
    </>
  );
}
