#pragma once
// Who may talk to the server: the Host header (against DNS rebinding), the Origin allowlist (CORS
// and WebSocket upgrades) and the bearer token of calls that act for the user. Pure rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora {

// The app's own scheme origin; the interface's development server only in a development run.
inline const std::vector<std::string>& default_origins() {
  static const std::vector<std::string> origins = {"nuvora://localhost"};
  return origins;
}
inline const std::vector<std::string>& dev_origins() {
  static const std::vector<std::string> origins = {"http://localhost:1420", "http://127.0.0.1:1420"};
  return origins;
}

struct AccessPolicy {
  std::uint16_t port = 0;
  // A server bound beyond loopback also answers Host headers that are IP literals (a rebinding page
  // always arrives under a DNS name).
  bool ip_literal_hosts = false;
  std::vector<std::string> origins;
  // Exact Host values a reverse proxy passes on (--allow-host), in lower case: "name" for the
  // scheme's default port, or "name:port".
  std::vector<std::string> names;
  // Reverse proxies whose X-Forwarded-For is believed (--trusted-proxy), as normalised addresses.
  std::vector<std::string> trusted_proxies;
};

AccessPolicy make_access_policy(const std::string& bind_host, std::uint16_t port,
                                const std::vector<std::string>& extra_origins, bool dev = false);

bool host_allowed(const AccessPolicy& policy, std::string_view host_header);

enum class OriginVerdict { absent, allowed, refused };
// A request without Origin comes from a program, not a web page; browsers always send one on
// cross-origin requests and WebSocket upgrades.
OriginVerdict check_origin(const AccessPolicy& policy, std::optional<std::string_view> origin);

// "Bearer <token>" with the exact token, compared in constant time.
bool bearer_matches(std::string_view authorization, std::string_view token);

// Browsers cannot set headers on a WebSocket, so the studio offers its token as a subprotocol,
// "nuvora.token.<token>", beside the socket's own protocol (never in the URL, which ends up in logs).
inline constexpr std::string_view kSignalProtocol = "nuvora.signal";
inline constexpr std::string_view kRecognizeProtocol = "nuvora.recognize";
inline constexpr std::string_view kCameraProtocol = "nuvora.camera";
inline constexpr std::string_view kMicrophoneProtocol = "nuvora.microphone";
inline constexpr std::string_view kTokenProtocolPrefix = "nuvora.token.";
// Whether a Sec-WebSocket-Protocol header offers the token.
bool ws_protocols_carry_token(std::string_view protocols, std::string_view token);
// The protocol to answer with: `wanted` when offered, else the one that carried the token (a
// browser fails a socket whose answer names no protocol it offered).
std::string ws_answer_protocol(std::string_view protocols, std::string_view wanted = kSignalProtocol);

}  // namespace nuvora
