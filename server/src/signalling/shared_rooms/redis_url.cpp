/*
 * Turns the --redis URL into an address by cutting pieces off `rest`: first the database after the
 * '/', then the credentials before the '@', and last the host and port. Pieces left out keep the
 * defaults of RedisAddress. A failure returns no address and a message that starts with the
 * option's name.
 */
#include "signalling/shared_rooms/redis_url.h"

#include <charconv>

namespace nuvora {
namespace {

// The whole text must be a number within the range: "", "63x" and, for a port, "70000" all fail.
// `out` is left untouched on failure, so a default survives.
bool parse_int(std::string_view text, int min, int max, int& out) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

// %XX escapes, as a password with '@' or ':' must be written in a URL.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    int value = 0;
    // Two characters must follow the '%'. In "a%4" the index is 1 and 1 + 2 reaches the size 3, so
    // it fails; "a%40" has size 4 and gives "a@".
    if (i + 2 >= text.size()) return std::nullopt;
    const auto hex = text.substr(i + 1, 2);
    const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + 2, value, 16);
    if (ec != std::errc{} || ptr != hex.data() + 2) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

RedisUrlParse fail(std::string why) { return {std::nullopt, "--redis " + std::move(why)}; }

}  // namespace

std::string RedisAddress::describe() const {
  // An IPv6 host gets its brackets back, as in "[::1]:6379/0", to keep its colons apart from the
  // port's.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/" + std::to_string(db);
}

RedisUrlParse parse_redis_url(const std::string& url) {
  constexpr std::string_view scheme = "redis://";
  if (url.rfind("rediss://", 0) == 0) return fail("does not speak TLS; reach Redis over a private network or a tunnel");
  if (url.rfind(scheme, 0) != 0) return fail("needs a URL such as redis://127.0.0.1:6379/0");
  std::string_view rest = std::string_view(url).substr(scheme.size());
  RedisAddress address;
  // The first '/' ends the host part, so a '/' in a password must be written as %2F. A trailing
  // '/' with no number is refused.
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (!parse_int(rest.substr(slash + 1), 0, 15, address.db))
      return fail("needs a database number from 0 to 15 after the '/'");
    rest = rest.substr(0, slash);
  }
  // Splitting at the last '@' and then at the first ':' lets a password contain either character
  // unescaped.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const auto credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const auto colon = credentials.find(':');
    const auto user = unescape(credentials.substr(0, colon));
    const auto password =
        colon == std::string_view::npos ? std::optional<std::string>("") : unescape(credentials.substr(colon + 1));
    if (!user || !password) return fail("has a malformed %-escape in its credentials");
    if (colon == std::string_view::npos) {
      address.password = *user;  // "redis://secret@host": the old password-only form
    } else {
      address.user = *user;
      address.password = *password;
    }
  }
  std::string_view host = rest;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return fail("has an unclosed '[' in its host");
    // For "[::1]:6380" the bracket closes at index 4, so the host is the three characters "::1"
    // and ":6380" is left for the port.
    host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return fail("needs a ':' before the port");
    if (!rest.empty() && !parse_int(rest.substr(1), 1, 65535, address.port))
      return fail("needs a port from 1 to 65535");
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    if (!parse_int(rest.substr(colon + 1), 1, 65535, address.port)) return fail("needs a port from 1 to 65535");
  }
  if (host.empty()) return fail("needs a host name or address");
  address.host = std::string(host);
  return {address, {}};
}

}  // namespace nuvora
