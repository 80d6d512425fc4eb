#pragma once
// The user's GPU worker, reached through this server: the studio page speaks only to the studio
// server (loopback, or the address the user confirmed), and the server carries the worker's HTTP
// calls and sockets to wherever `personalive.url` points. The page's addresses live under
// "/api/personalive/worker/{relay key}/", the key being handed out by the token-gated session
// lookup, so nothing without the session token learns how to drive the worker.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

inline constexpr std::string_view kWorkerRelayPrefix = "/api/personalive/worker/";

// The relay key of a session token: the first 32 hex digits of SHA-256 over the token and a label,
// so that processes sharing a token (behind one proxy) share the key, and the key never gives the
// token away.
std::string worker_relay_key_for(std::string_view token);

// The worker's own path (with its query) for a request target under the relay prefix that carries
// `key`; nothing for any other target. The path keeps its leading "/"; a bare key gives "/".
std::optional<std::string> worker_path_of(std::string_view target, std::string_view key);

// The worker's address of one of its paths: `base` (http or https) joined with `path`; for a
// socket, "http" becomes "ws" and "https" "wss".
std::string worker_address(std::string_view base, std::string_view path, bool socket);

// Where a worker socket connects: the parts of a ws:// or wss:// address.
struct SocketTarget {
  bool secure = false;
  std::string host;  // without IPv6 brackets
  std::string port;
  std::string target;  // path and query, at least "/"
  std::string host_header;
};
std::optional<SocketTarget> socket_target(std::string_view address);

}  // namespace nuvora
