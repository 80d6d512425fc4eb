#include "content_policy.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nuvora::tools {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Where the tag that starts at `open` ("<name") ends, or npos when it is not that tag.
std::size_t tag_end(const std::string& lowered, std::size_t open, std::string_view name) {
  if (lowered.compare(open, name.size() + 1, "<" + std::string(name)) != 0) return std::string::npos;
  const std::size_t after = open + name.size() + 1;
  if (after >= lowered.size() ||
      !(lowered[after] == '>' || std::isspace(static_cast<unsigned char>(lowered[after])) || lowered[after] == '/'))
    return std::string::npos;
  const std::size_t close = lowered.find('>', after);
  return close == std::string::npos ? std::string::npos : close + 1;
}

std::size_t skip_blanks(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

const std::vector<VendorSources>& vendor_sources() {
  static const std::vector<VendorSources> sources = {
      {"Decart", {"https://*.decart.ai", "wss://*.decart.ai"}, {}},
      {"fal",
       {"https://fal.run", "https://*.fal.run", "wss://fal.run", "wss://*.fal.run", "https://*.fal.ai",
        "wss://*.fal.ai", "https://*.fal.media"},
       {"https://*.fal.media"}},
      {"Simli", {"https://*.simli.ai", "wss://*.simli.ai"}, {}},
      // The media rooms that Decart and Simli sessions join.
      {"LiveKit", {"https://*.livekit.cloud", "wss://*.livekit.cloud"}, {}},
  };
  return sources;
}

std::string content_policy(const std::vector<std::string>& script_digests) {
  // blob: and data: read what the page already holds (an uploaded portrait); they send nothing.
  // Loopback is also the IPv6 loopback, though the window's Chromium 102 ignores IPv6 literals in a
  // policy (a fetch to [::1] is still refused there); other 127.0.0.0/8 addresses cannot be written as
  // a source pattern and are added per address (policy/studio_addresses.h).
  std::string connect =
      "'self' blob: data: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:* http://[::1]:* "
      "ws://[::1]:*";
  std::string media = "'self' data: blob:";
  for (const auto& vendor : vendor_sources()) {
    for (auto source : vendor.connect) connect += " " + std::string(source);
    for (auto source : vendor.media) media += " " + std::string(source);
  }
  std::string scripts = "'self' 'wasm-unsafe-eval'";
  for (const auto& digest : script_digests) scripts += " " + digest;
  return "default-src 'self'; script-src " + scripts + "; worker-src 'self'; style-src 'self' 'unsafe-inline'; " +
         "img-src " + media + "; media-src " + media + "; font-src 'self' data:; connect-src " + connect +
         "; object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string with_content_policy(std::string_view html, const std::vector<std::string>& script_digests) {
  const std::string text(html);
  const std::string lowered = lower(html);
  std::size_t at = std::string::npos;
  for (std::size_t open = lowered.find("<head"); open != std::string::npos; open = lowered.find("<head", open + 1)) {
    at = tag_end(lowered, open, "head");
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) throw std::runtime_error("the entry document has no <head> to hold its policy");
  const std::size_t next = skip_blanks(lowered, at);
  if (const std::size_t meta_end = tag_end(lowered, next, "meta");
      meta_end != std::string::npos && lowered.substr(next, meta_end - next).find("charset") != std::string::npos) {
    at = meta_end;
  }
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content_policy(script_digests) + "\" />";
  return text.substr(0, at) + meta + text.substr(at);
}

}  // namespace nuvora::tools
