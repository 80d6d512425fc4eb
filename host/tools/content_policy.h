#pragma once
// The content security policy of the entry document. Qt 6.4's scheme handler cannot send response
// headers, so the policy travels inside the document: a <meta http-equiv> element that embed_assets
// puts first in <head>, before any element that loads something.

#include <string>
#include <string_view>
#include <vector>

namespace nuvora::tools {

// Hosts of the cloud services the studio's engines talk to from the page (HTTP APIs, realtime
// sockets, LiveKit media rooms, generated media). A new engine adds its hosts here, and nowhere else.
struct VendorSources {
  std::string_view service;
  std::vector<std::string_view> connect;  // fetch, XHR and WebSocket addresses
  std::vector<std::string_view> media;    // pictures and clips the page shows straight from the vendor
};
const std::vector<VendorSources>& vendor_sources();

// The policy text: scripts only from the app and the build's own script digests, WebAssembly for
// the demo kernels, workers from the app, no plug-ins, no <base>, no forms; connections to the app,
// loopback on any port (the studio server's address is a user setting) and the vendors above.
std::string content_policy(const std::vector<std::string>& script_digests);

// `html` with the policy's <meta> element inserted right after <head> (and after a <meta charset>
// that opens it, which must stay within the document's first bytes). Throws std::runtime_error when
// the document has no <head>, since an entry document without its policy must not ship.
std::string with_content_policy(std::string_view html, const std::vector<std::string>& script_digests);

}  // namespace nuvora::tools
