#pragma once
// WebRTC reaches ICE servers whatever the content security policy says, so a script that got into the
// page could carry data out in a TURN server's address or user name. This guard, run in the page's own
// world before any of its scripts, lets a peer connection use only the studio's public STUN servers and
// the vendors' own relays, and refuses every other ICE server with a clear error.

#include <string>
#include <string_view>
#include <vector>

class QWebEngineScriptCollection;

namespace nuvora::shell::qt {

// The guard's source: `studio_servers` are admitted as they are (exact URLs), a stun:/turn: URL is
// admitted when its host is one of `vendor_domains` or below one.
std::string ice_guard_script(const std::vector<std::string_view>& studio_servers,
                             const std::vector<std::string>& vendor_domains);

// Vendor domains from the hosts the page may already connect to ("https://*.fal.run" -> "fal.run").
std::vector<std::string> vendor_relay_domains();

void guardIceServers(QWebEngineScriptCollection& scripts);

}  // namespace nuvora::shell::qt
