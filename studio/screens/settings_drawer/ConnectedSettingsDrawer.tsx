import { useController, useStudio } from '../../core/controller/use_studio';
import { SettingsDrawer } from './SettingsDrawer';

/** The drawer over the controller: its saved settings, the availability record, close and save. */
export function ConnectedSettingsDrawer({ open }: { open: boolean }) {
  const controller = useController();
  const settings = useStudio((state) => state.settings);
  const providers = useStudio((state) => state.availability);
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
    />
  );
}
