#pragma once
// Client addresses behind a reverse proxy. Every request through one arrives from the proxy's
// address, which would make one client's abuse count against all; only a configured proxy's
// X-Forwarded-For is believed, since anybody else can write that header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora {

// `peer` (an address as text) is one of `trusted` (normalised address texts).
bool is_trusted_proxy(const std::vector<std::string>& trusted, const std::string& peer);

// The address the proxy saw: the last entry of X-Forwarded-For (a proxy appends the peer it saw to
// what the client sent, so only the last is the proxy's own word). Nothing when it is not an address.
std::optional<std::string> forwarded_client(std::string_view header);

// `text` as a normalised IP address ("::ffff:127.0.0.1" stays as written), or nothing.
std::optional<std::string> normalised_address(std::string_view text);

}  // namespace nuvora
