/*
 * The client side of the server tests: single HTTP and raw byte exchanges, a probe for WebSocket
 * handshakes, and a WebSocket client that stays connected. The exchanges run their own io_context
 * on the caller's thread until they finish or time out. WsClient gives its context a thread: the
 * read loop there stores messages and pongs under mutex_ and signals changed_, and the test thread
 * waits for them and takes them out. Writing and closing are posted to that thread, so after
 * construction only it touches the socket.
 */
#include "support/clients.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>
#include <future>

namespace nuvora::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) { return {net::ip::make_address("127.0.0.1"), port}; }

std::string lower(std::string text) {
  // The cast matters because tolower is undefined for negative values, which a plain char may
  // have.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Parsing does not throw: a body that is not JSON gives a discarded value.
nlohmann::json HttpResult::json() const { return nlohmann::json::parse(body, nullptr, false); }

std::string HttpResult::header(const std::string& name) const {
  // Names are stored in lower case, so lookup ignores case. A missing header and an empty one both
  // give an empty string.
  const auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

// If connecting, writing or reading fails or the limit passes, the result comes back as it was
// constructed, without an exception.
HttpResult http_call(std::uint16_t port, const HttpCall& call, std::chrono::milliseconds limit) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  http::request<http::string_body> request{http::string_to_verb(call.method), call.target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set() replaces, so a Host among the call's headers overrides the default above.
  for (const auto& [name, value] : call.headers) request.set(name, value);
  request.body() = call.body;
  // Adds the Content-Length, which a POST needs even when its body is empty.
  if (!call.body.empty() || call.method == "POST") request.prepare_payload();

  HttpResult result;
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  // The deadline is set once and covers connecting, writing and reading together.
  stream.expires_after(limit);
  stream.async_connect(loopback(port), [&](beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
      // A server may answer and close before it has read the whole request. The write then fails
      // with one of these two errors while the answer can still be read, so reading goes on.
      if (ec && ec != net::error::broken_pipe && ec != net::error::connection_reset) return;
      http::async_read(stream, buffer, response, [&](beast::error_code ec, std::size_t) {
        if (ec) return;
        result.status = response.result_int();
        for (const auto& field : response) result.headers[lower(std::string(field.name_string()))] = field.value();
        result.body = response.body();
      });
    });
  });
  ioc.run();
  return result;
}

HttpResult post_json(std::uint16_t port, const std::string& target, const nlohmann::json& body,
                     const std::string& bearer, std::map<std::string, std::string> headers) {
  // emplace keeps an existing entry, so a header of the same name passed by the caller wins.
  // bearer becomes the whole Authorization value, with nothing put in front.
  headers.emplace("Content-Type", "application/json");
  if (!bearer.empty()) headers.emplace("Authorization", bearer);
  return http_call(port, {"POST", target, headers, body.dump()});
}

std::string raw_exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  std::string received;
  std::array<char, 4096> chunk{};
  std::function<void()> read_more = [&] {
    stream.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
      // Bytes are added before the error is looked at, so nothing that arrived is lost. The reads
      // go on until the server closes or the limit passes.
      received.append(chunk.data(), n);
      if (!ec) read_more();
    });
  };
  stream.expires_after(limit);
  stream.async_connect(loopback(port), [&](beast::error_code ec) {
    if (ec) return;
    net::async_write(stream, net::buffer(bytes), [&](beast::error_code, std::size_t) {});
    // Reading starts without waiting for the write, so an early answer is collected even if the
    // write fails.
    read_more();
  });
  ioc.run();
  return received;
}

std::string raw_exchange_in_turn(std::uint16_t port, const std::string& first, const std::string& awaited,
                                 const std::string& then, std::chrono::milliseconds limit) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  std::string received;
  bool sent_then = false;
  std::array<char, 4096> chunk{};
  std::function<void()> read_more = [&] {
    stream.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
      received.append(chunk.data(), n);
      // The search covers everything received so far, so the awaited text may be split over
      // several reads. The flag keeps the second part from being sent again with each later read.
      if (!sent_then && received.find(awaited) != std::string::npos) {
        sent_then = true;
        net::async_write(stream, net::buffer(then), [](beast::error_code, std::size_t) {});
      }
      if (!ec) read_more();
    });
  };
  stream.expires_after(limit);
  stream.async_connect(loopback(port), [&](beast::error_code ec) {
    if (ec) return;
    net::async_write(stream, net::buffer(first), [&](beast::error_code, std::size_t) {});
    read_more();
  });
  ioc.run();
  return received;
}

std::string token_protocols(const std::string& token) { return "nuvora.signal, nuvora.token." + token; }

UpgradeResult ws_upgrade(std::uint16_t port, const std::optional<std::string>& origin, const std::string& host,
                         const std::string& target, const std::optional<std::string>& protocols) {
  net::io_context ioc;
  websocket::stream<beast::tcp_stream> ws(ioc);
  beast::get_lowest_layer(ws).connect(loopback(port));
  ws.set_option(websocket::stream_base::decorator([origin, protocols](websocket::request_type& request) {
    if (origin) request.set(http::field::origin, *origin);
    if (protocols) request.set(http::field::sec_websocket_protocol, *protocols);
  }));
  websocket::response_type response;
  beast::error_code ec;
  // A refusal lands in ec instead of being thrown, and the response still holds its status, such
  // as 401.
  ws.handshake(response, host.empty() ? "127.0.0.1:" + std::to_string(port) : host, target, ec);
  return {response.result_int(), std::string(response[http::field::sec_websocket_protocol])};
}

WsClient::WsClient(std::uint16_t port, const std::string& token, std::optional<std::string> origin,
                   const std::string& target, std::optional<std::string> protocols)
    : ws_(ioc_) {
  beast::get_lowest_layer(ws_).connect(loopback(port));
  ws_.set_option(websocket::stream_base::decorator([origin, token, protocols](websocket::request_type& request) {
    if (origin) request.set(http::field::origin, *origin);
    // Explicit protocols take precedence over the token; with neither, no protocol header is sent.
    if (protocols)
      request.set(http::field::sec_websocket_protocol, *protocols);
    else if (!token.empty())
      request.set(http::field::sec_websocket_protocol, token_protocols(token));
  }));
  // This throws when the server refuses, so a constructed client is a connected one. Tests of
  // refusals use ws_upgrade instead.
  ws_.handshake("127.0.0.1:" + std::to_string(port), target);
  // The stream calls this only while it is reading, which the standing read in read_loop provides
  // for.
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
    if (kind != websocket::frame_type::pong) return;
    std::lock_guard lock(mutex_);
    pongs_.emplace_back(payload);
    changed_.notify_all();
  });
  // The first read must be queued before the thread starts, or run() would find no work and return
  // at once.
  read_loop();
  thread_ = std::thread([this] { ioc_.run(); });
}

WsClient::~WsClient() {
  // Closing the socket makes the pending read fail, read_loop stops, and run() ends for lack of
  // work, so the join returns. If the connection ended earlier, run() has already returned and the
  // posted handler is simply not run.
  net::post(ioc_, [this] {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  });
  thread_.join();
}

void WsClient::read_loop() {
  ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
    std::lock_guard lock(mutex_);
    if (ec) {
      ended_ = true;
      // Holds the code of the server's close frame, or 0 if the connection ended without one.
      close_code_ = ws_.reason().code;
      changed_.notify_all();
      return;
    }
    inbox_.push_back(beast::buffers_to_string(buffer_.data()));
    buffer_.consume(buffer_.size());
    changed_.notify_all();
    // Calling this with the lock held cannot deadlock, because async_read never runs its handler
    // before it returns.
    read_loop();
  });
}

void WsClient::write(const std::string& bytes, bool binary) {
  // Shared ownership keeps the payload and the promise alive if the wait below gives up before the
  // write is done.
  auto payload = std::make_shared<std::string>(bytes);
  auto sent = std::make_shared<std::promise<void>>();
  auto done = sent->get_future();
  net::post(ioc_, [this, payload, sent, binary] {
    ws_.binary(binary);
    ws_.async_write(net::buffer(*payload), [payload, sent](beast::error_code, std::size_t) { sent->set_value(); });
  });
  // Waiting keeps writes from overlapping, which the stream does not allow. A write error is not
  // reported here; it shows when the read side ends.
  done.wait_for(5s);
}

void WsClient::send_text(const std::string& text) { write(text, false); }

void WsClient::send_raw(const std::string& bytes) {
  auto payload = std::make_shared<std::string>(bytes);
  auto sent = std::make_shared<std::promise<void>>();
  auto done = sent->get_future();
  net::post(ioc_, [this, payload, sent] {
    // Skips the WebSocket layer, so the caller supplies complete frames, header and mask included.
    net::async_write(beast::get_lowest_layer(ws_).socket(), net::buffer(*payload),
                     [payload, sent](beast::error_code, std::size_t) { sent->set_value(); });
  });
  done.wait_for(5s);
}

std::optional<std::string> WsClient::next_pong(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The end of the connection does not cut this wait short; without a pong it lasts the full
  // limit.
  if (!changed_.wait_for(lock, limit, [this] { return !pongs_.empty(); })) return std::nullopt;
  auto payload = std::move(pongs_.front());
  pongs_.pop_front();
  return payload;
}
void WsClient::send_binary(const std::string& bytes) { write(bytes, true); }

std::optional<std::string> WsClient::next(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Messages that arrived before the connection ended are still handed out. nullopt means that the
  // time ran out or that the connection ended with nothing left.
  if (!changed_.wait_for(lock, limit, [this] { return !inbox_.empty() || ended_; }) || inbox_.empty())
    return std::nullopt;
  auto text = std::move(inbox_.front());
  inbox_.pop_front();
  return text;
}

nlohmann::json WsClient::next_json(std::chrono::milliseconds limit) {
  const auto text = next(limit);
  if (!text) {
    // Marks the test as failed but lets it run on. The null returned equals none of the expected
    // messages.
    ADD_FAILURE() << "no message from the server";
    return nullptr;
  }
  return nlohmann::json::parse(*text, nullptr, false);
}

std::optional<unsigned> WsClient::wait_closed(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // nullopt means still open after the limit; a limit of zero checks without waiting.
  if (!changed_.wait_for(lock, limit, [this] { return ended_; })) return std::nullopt;
  return close_code_;
}

nlohmann::json WsClient::join(const std::string& room) {
  send({{"type", "join"}, {"roomId", room}});
  // Returns the oldest waiting message, which is the reply to the join only if earlier ones, such
  // as a peer-joined, have been taken out first.
  return next_json();
}

}  // namespace nuvora::test
