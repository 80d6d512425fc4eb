#pragma once
// Installs a Qt message handler that drops the known start-up chatter (output_noise.h) and passes
// every other message to Qt's own handler unchanged.

namespace nuvora::shell::qt {

void quietKnownNoise();

}  // namespace nuvora::shell::qt
