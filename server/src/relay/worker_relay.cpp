/*
 * Maps addresses between the studio page and the worker. A session token yields a relay key,
 * worker_path_of strips the prefix and that key from a request target, worker_address puts the
 * remaining path on the configured base, and socket_target splits a ws or wss address into what a
 * connection needs. The functions share no state, and all but worker_address signal refusal with
 * an empty result.
 */
#include "relay/worker_relay.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <memory>

#include "outbound/url.h"

namespace nuvora {

std::string worker_relay_key_for(std::string_view token) {
  if (token.empty()) return {};
  const std::string input = std::string(token) + "|nuvora personalive worker relay";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest gives an empty key, which worker_path_of refuses, so no target matches it.
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Sixteen bytes at two digits each make the 32-character key.
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 0xf];
  }
  return key;
}

std::optional<std::string> worker_path_of(std::string_view target, std::string_view key) {
  if (key.empty() || target.substr(0, kWorkerRelayPrefix.size()) != kWorkerRelayPrefix) return std::nullopt;
  std::string_view rest = target.substr(kWorkerRelayPrefix.size());
  if (rest.substr(0, key.size()) != key) return std::nullopt;
  rest.remove_prefix(key.size());
  if (rest.empty()) return std::string("/");
  // With key "ab", a rest of "ab?x=1" becomes "/?x=1", while "abc/y" leaves "c/y" and is refused
  // below.
  if (rest.front() == '?') return "/" + std::string(rest);
  if (rest.front() != '/') return std::nullopt;  // a longer key is another key
  // ".." would walk the worker's own paths upward from a base path; nothing the studio asks has one.
  if (rest.find("/../") != std::string_view::npos || rest.ends_with("/..")) return std::nullopt;
  return std::string(rest);
}

std::string worker_address(std::string_view base, std::string_view path, bool socket) {
  std::string joined = join_url(base, path);
  if (!socket) return joined;
  if (joined.rfind("https://", 0) == 0) return "wss://" + joined.substr(8);
  if (joined.rfind("http://", 0) == 0) return "ws://" + joined.substr(7);
  return joined;
}

namespace {
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}
}  // namespace

std::optional<SocketTarget> socket_target(std::string_view address) {
  const bool secure = address.rfind("wss://", 0) == 0;
  if (!secure && address.rfind("ws://", 0) != 0) return std::nullopt;
  // curl's parser knows http(s); the socket address is the same address under another scheme.
  const std::string as_http = (secure ? "https://" : "http://") + std::string(address.substr(secure ? 6 : 5));
  // Applies parse_url's rules here too: the length limit, no spaces or non-ASCII bytes, no user or
  // password.
  if (!parse_url(as_http)) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, as_http.c_str(), 0) != CURLUE_OK) return std::nullopt;
  SocketTarget out;
  out.secure = secure;
  auto host = part(url.get(), CURLUPART_HOST);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = part(url.get(), CURLUPART_PATH);
  if (!host || !port || host->empty()) return std::nullopt;
  out.host_header = *host;
  if (auto explicit_port = part(url.get(), CURLUPART_PORT)) out.host_header += ":" + *explicit_port;
  out.host = *host;
  if (out.host.size() > 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.port = *port;
  out.target = path && !path->empty() ? *path : "/";
  if (auto query = part(url.get(), CURLUPART_QUERY)) out.target += "?" + *query;
  return out;
}

}  // namespace nuvora
