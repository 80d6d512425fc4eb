#pragma once
// Studio server addresses the user confirmed for this window. The entry document's policy lets the
// page connect to loopback and the vendors only; a studio server elsewhere (a TLS reverse proxy, a
// second machine) is added to its connect-src when, and only when, the user confirmed it outside
// the page: in the host's own settings file, or in the host's native dialog, which writes it there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora::policy {

// The origin ("https://studio.example:8443", scheme and host in lower case, default port dropped) of
// an absolute http or https address without user information; nothing for anything else.
std::optional<std::string> studio_origin(std::string_view url);

// Whether the address is on this machine: localhost, 127.0.0.0/8 or [::1].
bool is_loopback_origin(std::string_view origin);

// The confirmed origins of the settings file's "studio_address = …" lines, in order, without
// duplicates; other lines, comments ("#", ";") and unusable addresses are skipped.
std::vector<std::string> read_studio_addresses(std::string_view settings_text);

// The settings text with `origin` added as a "studio_address" line (unchanged when already there).
std::string with_studio_address(std::string_view settings_text, std::string_view origin);

// The entry document with each origin (and its WebSocket twin) added to its policy's connect-src;
// the document unchanged when it carries no policy.
std::string admit_origins(std::string_view html, const std::vector<std::string>& origins);

}  // namespace nuvora::policy
