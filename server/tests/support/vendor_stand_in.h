#pragma once
// A loopback stand-in for a vendor's HTTP API: records every request it gets and answers with what
// the test's handler says, including statuses, bodies that are not JSON, oversized bodies and
// replies that never come (held until the stand-in is destroyed).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvora::test {

struct SeenRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;
};

struct StandInReply {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  bool hold = false;                                              // answer nothing until the stand-in goes away
  std::vector<std::pair<std::string, std::string>> headers = {};  // more header fields of the reply
};

class VendorStandIn {
 public:
  using Handler = std::function<StandInReply(const SeenRequest&)>;
  explicit VendorStandIn(Handler handler);
  ~VendorStandIn();
  VendorStandIn(const VendorStandIn&) = delete;
  VendorStandIn& operator=(const VendorStandIn&) = delete;

  std::string url() const;  // "http://127.0.0.1:PORT"
  std::vector<SeenRequest> requests() const;
  void set_handler(Handler handler);
  // Waits until `count` requests have arrived (false when they do not within the limit).
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void accept_loop();
  void serve(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Handler handler_;
  std::vector<SeenRequest> seen_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::thread acceptor_thread_;
};

}  // namespace nuvora::test
