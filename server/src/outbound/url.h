#pragma once
// Absolute http(s) URLs, parsed by libcurl's own URL parser so that what we check is what it
// will connect to.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

struct Url {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // lower case, without IPv6 brackets
  std::string text;    // the URL as curl normalised it
  std::string port;    // decimal, the scheme's default when the URL names none

  // Same scheme, host and port: where a key may go that may go to `other`.
  bool same_origin(const Url& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// Nothing for text that is not an absolute http or https URL with a host (and no user or password).
std::optional<Url> parse_url(std::string_view text);

// Base address plus path; trailing slashes of the base are dropped first.
std::string join_url(std::string_view base, std::string_view path);

}  // namespace nuvora
