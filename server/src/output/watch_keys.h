#pragma once
// The output page's watch-only key. The studio asks for it and shows the page's address with it;
// the page's signalling socket offers it instead of the session token and may then only watch.
// One key at a time, kept in memory: asking again gives the same key, revoking refuses it from
// then on (sockets already watching are ended by the caller), and the next request makes a new one.
#include <mutex>
#include <string>
#include <string_view>

namespace nuvora {

class WatchKeys {
 public:
  // The current key, made (32 random bytes, as hex) when there is none.
  std::string issue();
  // Forgets the key; false when there was none.
  bool revoke();
  // Whether `key` is the current key, compared in constant time; never for an empty key.
  bool admits(std::string_view key) const;

 private:
  mutable std::mutex mutex_;
  std::string key_;
};

// The subprotocol that carries the key ("nuvora.watch.<key>"), beside "nuvora.signal".
inline constexpr std::string_view kWatchProtocolPrefix = "nuvora.watch.";
// The key offered in a Sec-WebSocket-Protocol header, or empty.
std::string watch_key_offered(std::string_view protocols);
// Whether `origin` is a page of this server itself, as addressed by the request's Host header.
bool own_page_origin(std::string_view origin, std::string_view host);

}  // namespace nuvora
