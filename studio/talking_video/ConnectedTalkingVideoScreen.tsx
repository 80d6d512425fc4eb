// The talking-video workspace as the studio shows it: the controller supplies only its inputs
// (backend address and token, provider flags, the active uploaded avatar, the voice sample, the
// current voice) and the toasts. Loaded on demand, with the renderer and muxer behind it.

import { useMemo } from 'react';
import { activeUploadedAvatar, activeVoiceIds } from '../core/controller/derived';
import { useController, useStudio } from '../core/controller/use_studio';
import type { StudioInputs } from './screen_rules';
import { TalkingVideoScreen } from './TalkingVideoScreen';

export default function ConnectedTalkingVideoScreen() {
  const controller = useController();
  const vpsUrl = useStudio((state) => state.settings.vpsUrl);
  const authToken = useStudio((state) => state.accessToken);
  const availability = useStudio((state) => state.availability);
  const avatar = useStudio(activeUploadedAvatar);
  const voiceSample = useStudio((state) => state.voiceSample);
  const cartesiaVoiceId = useStudio((state) => activeVoiceIds(state).cartesiaVoiceId);
  const inputs = useMemo<StudioInputs>(
    () => ({
      vpsUrl,
      authToken,
      availability,
      studioAvatar: avatar ? { id: avatar.id, name: avatar.name, dataUrl: avatar.dataUrl } : null,
      voiceSample,
      currentCartesiaVoiceId: cartesiaVoiceId,
    }),
    [vpsUrl, authToken, availability, avatar, voiceSample, cartesiaVoiceId],
  );
  return <TalkingVideoScreen inputs={inputs} notify={(text, tone) => controller.notify(text, tone)} />;
}
