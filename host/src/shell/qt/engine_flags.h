#pragma once
// Chromium switches the host adds to the ones QTWEBENGINE_CHROMIUM_FLAGS already holds (tests and
// users pass their own there). Plain text in, text out.

#include <string>
#include <string_view>

namespace nuvora::shell {

// `flags` with `feature` added to the comma-separated value of `--<list>=` ("enable-features" or
// "disable-features"). An existing switch is extended rather than repeated, because Chromium keeps
// only the last copy of a switch; a feature that either list already names is left as the flags say.
std::string with_feature(std::string_view flags, std::string_view list, std::string_view feature);

// The host's own choices: the audio and video-capture services, which the studio starts by listing
// its devices, run inside the browser process instead of two more processes of their own (~17 MB
// less in all here). This engine starts both with the service sandbox type "none" on Linux, so no
// isolation is given up.
std::string with_host_features(std::string_view flags);

}  // namespace nuvora::shell
