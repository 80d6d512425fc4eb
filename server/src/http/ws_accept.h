#pragma once
// What every socket session does around its WebSocket handshake: the time limits, the largest
// message, the answered subprotocol, and the request-log line once the handshake is over.

#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "request_log.h"
#include "server_context.h"

namespace nuvora {

template <class WebSocket>
void prepare_ws_accept(WebSocket& ws, const Limits& limits, std::size_t max_message, std::string protocol) {
  namespace websocket = boost::beast::websocket;
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = limits.ws_handshake;
  timeout.idle_timeout = limits.ws_idle;
  timeout.keep_alive_pings = true;
  ws.set_option(timeout);
  ws.read_message_max(max_message);
  ws.set_option(websocket::stream_base::decorator([protocol = std::move(protocol)](websocket::response_type& response) {
    response.set(boost::beast::http::field::server, "nuvora-server");
    if (!protocol.empty()) response.set(boost::beast::http::field::sec_websocket_protocol, protocol);
  }));
}

inline void log_ws_accept(const ServerContext& context, std::string_view client,
                          std::chrono::steady_clock::time_point started, std::string_view path, bool refused) {
  if (!context.log) return;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  context.log(request_log_line(client, "GET", path, refused ? 400 : 101, took));
}

}  // namespace nuvora
