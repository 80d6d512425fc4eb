#include "support/vendor_stand_in.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace nuvora::test {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::asio::ip::tcp;

std::string SeenRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

VendorStandIn::VendorStandIn(Handler handler) : acceptor_(ioc_), handler_(std::move(handler)) {
  const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

VendorStandIn::~VendorStandIn() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Wakes the blocking accept with one last connection.
  try {
    boost::asio::io_context ioc;
    tcp::socket poke(ioc);
    poke.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
  } catch (const std::exception&) {
  }
  acceptor_thread_.join();
  for (auto& thread : connections_) thread.join();
}

std::string VendorStandIn::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> VendorStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void VendorStandIn::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool VendorStandIn::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
}

void VendorStandIn::accept_loop() {
  for (;;) {
    tcp::socket socket(ioc_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (ec) continue;
    connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
  }
}

void VendorStandIn::serve(tcp::socket socket) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    boost::system::error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec) return;
    const auto& request = parser.get();
    SeenRequest seen{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (const auto& field : request) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      seen.headers[name] = std::string(field.value());
    }
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      handler = handler_;
    }
    changed_.notify_all();
    const StandInReply answer = handler(seen);
    if (answer.hold) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
    http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
    response.set(http::field::content_type, answer.content_type);
    for (const auto& [name, value] : answer.headers) response.insert(name, value);
    response.body() = answer.body;
    // One request per connection keeps the stand-in's threads easy to end.
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, ec);
    return;
  }
}

}  // namespace nuvora::test
