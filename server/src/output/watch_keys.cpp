/*
 * Keeps the single watch key behind a mutex, and reads what a socket request offers: the key from
 * its subprotocol list and the page its Origin names. An empty key_ means that none is issued,
 * which is why admits() refuses before comparing.
 */
#include "output/watch_keys.h"

#include "api/session_token.h"

namespace nuvora {

std::string WatchKeys::issue() {
  std::lock_guard lock(mutex_);
  if (key_.empty()) key_ = make_session_token();
  return key_;
}

bool WatchKeys::revoke() {
  std::lock_guard lock(mutex_);
  const bool had = !key_.empty();
  key_.clear();
  return had;
}

bool WatchKeys::admits(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (key_.empty() || key.size() != key_.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length with no early exit, so the time taken does not
  // tell where the first mismatch lies.
  for (std::size_t i = 0; i < key_.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ key_[i]);
  return diff == 0;
}

std::string watch_key_offered(std::string_view protocols) {
  while (!protocols.empty()) {
    const auto comma = protocols.find(',');
    std::string_view item = protocols.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // "nuvora.signal, nuvora.watch.ab" gives "ab"; the first match wins.
    if (item.starts_with(kWatchProtocolPrefix)) return std::string(item.substr(kWatchProtocolPrefix.size()));
    if (comma == std::string_view::npos) break;
    protocols.remove_prefix(comma + 1);
  }
  return {};
}

bool own_page_origin(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  for (const std::string_view scheme : {"http://", "https://"}) {
    // The length test leaves no room between scheme and host, making this an exact match.
    if (origin.size() == scheme.size() + host.size() && origin.starts_with(scheme) && origin.ends_with(host))
      return true;
  }
  return false;
}

}  // namespace nuvora
