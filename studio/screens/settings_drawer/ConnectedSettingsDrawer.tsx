import { useController, useStudio } from '../../core/controller/use_studio';
import { CameraSection } from './CameraSection';
import { SettingsDrawer } from './SettingsDrawer';

/** The drawer over the controller: its saved settings, the availability record, close and save. */
export function ConnectedSettingsDrawer({ open }: { open: boolean }) {
  const controller = useController();
  const settings = useStudio((state) => state.settings);
  const providers = useStudio((state) => state.availability);
  const camera = useStudio((state) => state.virtualCamera);
  const microphone = useStudio((state) => state.virtualMicrophone);
  const outputPage = useStudio((state) => state.outputPage);
  return (
    <SettingsDrawer
      open={open}
      settings={settings}
      providers={providers}
      onClose={() => controller.closeSettings()}
      onSave={(next) => controller.saveSettings(next)}
      session={{
        token: () => Promise.resolve(controller.state.accessToken),
        renew: () => controller.renewSession(),
      }}
    >
      <CameraSection
        camera={camera}
        onToggle={() => controller.virtualCamera.toggle()}
        onChoose={(device) => controller.virtualCamera.choose(device)}
        microphone={microphone}
        onToggleMicrophone={() => controller.virtualMicrophone.toggle()}
        output={{
          outputPage,
          onShow: () => void controller.outputPage.show(),
          onRevoke: () => void controller.outputPage.revoke(),
        }}
      />
    </SettingsDrawer>
  );
}
