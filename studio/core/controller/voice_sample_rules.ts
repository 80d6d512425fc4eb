// What the studio makes of a voice sample and its registration reply: the merged sample and the
// notices. Pure, beside the controller that shows them.

import type { VoiceRegistrationReply, VoiceSample } from '../../voice/voice_sample';

/** The sample with the backend's identifiers merged in. */
export function withRegistration(sample: VoiceSample, reply: VoiceRegistrationReply): VoiceSample {
  return {
    ...sample,
    remoteVoiceId: reply.voiceId,
    cartesiaVoiceId: reply.cartesiaVoiceId || null,
    elevenVoiceId: reply.elevenVoiceId || null,
  };
}

export function voiceSampleLoadedMessage(sample: Pick<VoiceSample, 'durationSec'>): string {
  return `Voice sample loaded (${sample.durationSec.toFixed(1)}s) — click Clone & Activate`;
}

export function voiceRegisteredMessage(reply: VoiceRegistrationReply): string {
  return reply.cartesiaVoiceId || reply.elevenVoiceId
    ? 'Custom human voice cloned and selected in the Voice menu below!'
    : `Custom voice saved on server (${reply.voiceId})`;
}
