// The GPU worker carried through the server: which addresses belong to the relay, what reaches a
// loopback stand-in worker over HTTP and over its socket, and what the studio hears when the worker
// cannot be reached.
#include "relay/worker_relay.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "support/clients.h"
#include "support/test_server.h"
#include "support/vendor_stand_in.h"

namespace nuvora::test {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;

TEST(WorkerRelayPaths, OnlyTheKeysOwnAddressesReachTheWorker) {
  const std::vector<std::tuple<std::string, std::optional<std::string>>> cases = {
      {"/api/personalive/worker/k123/health", "/health"},
      {"/api/personalive/worker/k123/api/ws/abc?x=1", "/api/ws/abc?x=1"},
      {"/api/personalive/worker/k123", "/"},
      {"/api/personalive/worker/k1234/health", std::nullopt},  // another key
      {"/api/personalive/worker/k12/health", std::nullopt},
      {"/api/personalive/worker/health", std::nullopt},
      {"/api/personalive/worker/k123/../../admin", std::nullopt},
      {"/api/personalive/session", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(worker_path_of(target, "k123"), expected) << target;
  EXPECT_EQ(worker_path_of("/api/personalive/worker//health", ""), std::nullopt);
}

TEST(WorkerRelayPaths, TheKeyFollowsTheSessionTokenWithoutGivingItAway) {
  const std::string token(64, 'a');
  const std::string key = worker_relay_key_for(token);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(token.find(key), std::string::npos);
  // Two processes with the same token (behind one proxy) hand out the same key; others do not.
  EXPECT_EQ(worker_relay_key_for(token), key);
  EXPECT_NE(worker_relay_key_for(std::string(64, 'b')), key);
  EXPECT_EQ(worker_relay_key_for(""), "");
}

TEST(WorkerRelayPaths, SocketAddressesFollowTheWorkersScheme) {
  EXPECT_EQ(worker_address("https://pod.example:8443/base/", "/ws/stream", true),
            "wss://pod.example:8443/base/ws/stream");
  EXPECT_EQ(worker_address("http://127.0.0.2:9000", "/health", false), "http://127.0.0.2:9000/health");
  const auto v6 = socket_target("ws://[::1]:9000/ws/stream");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->host_header, "[::1]:9000");
  EXPECT_EQ(v6->target, "/ws/stream");
  const auto secure = socket_target("wss://pod.example/base/ws/stream");
  ASSERT_TRUE(secure);
  EXPECT_TRUE(secure->secure);
  EXPECT_EQ(secure->port, "443");
  EXPECT_EQ(secure->host_header, "pod.example");
  EXPECT_FALSE(socket_target("https://pod.example/ws"));
}

// A worker socket that answers each message with "worker:" and the message, keeping its kind.
class EchoWorker {
 public:
  EchoWorker() : acceptor_(ioc_, {net::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      beast::error_code ec;
      tcp::socket socket(ioc_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept(ec);
      if (ec) return;
      for (;;) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) return;
        const bool binary = ws.got_binary();
        ws.binary(binary);
        ws.write(net::buffer("worker:" + beast::buffers_to_string(buffer.data())), ec);
        if (ec) return;
      }
    });
  }
  ~EchoWorker() {
    beast::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

 private:
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

class WorkerRelay : public ::testing::Test {
 protected:
  void start(const std::string& worker_url) {
    auto options = TestServer::defaults();
    options.vendors.set("personalive.url", worker_url);
    server = std::make_unique<TestServer>(options);
    const auto reply =
        http_call(server->port(), {"GET", "/api/personalive/session", {{"Authorization", server->bearer()}}, ""});
    ASSERT_EQ(reply.status, 200u) << reply.body;
    base = reply.json().value("baseUrl", "");
    EXPECT_EQ(reply.json().value("workerUrl", ""), worker_url);
    ASSERT_EQ(base.rfind("/api/personalive/worker/", 0), 0u) << base;
  }
  std::unique_ptr<TestServer> server;
  std::string base;
};

TEST_F(WorkerRelay, CarriesTheWorkersCallsWithoutTheSessionToken) {
  VendorStandIn worker([](const SeenRequest& r) -> StandInReply {
    if (r.target == "/health") return {200, "application/json", R"({"gpu":"NVIDIA L4","wsFastPath":true})"};
    if (r.target == "/api/set-avatar") return {413, "application/json", R"({"detail":"Image too large"})"};
    return {404, "text/plain", "no"};
  });
  start(worker.url());
  const auto health = http_call(server->port(), {"GET", base + "/health", {}, ""});
  EXPECT_EQ(health.status, 200u);
  EXPECT_EQ(health.json().value("gpu", ""), "NVIDIA L4");
  const std::string form =
      "--b\r\nContent-Disposition: form-data; name=\"image\"; filename=\"avatar.jpg\"\r\n\r\nJPEG\r\n--b--\r\n";
  const auto upload = http_call(
      server->port(), {"POST", base + "/api/set-avatar", {{"Content-Type", "multipart/form-data; boundary=b"}}, form});
  EXPECT_EQ(upload.status, 413u);
  EXPECT_EQ(upload.json().value("detail", ""), "Image too large");

  const auto seen = worker.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, form);
  EXPECT_EQ(seen[1].header("content-type"), "multipart/form-data; boundary=b");
  for (const auto& r : seen) EXPECT_EQ(r.header("authorization"), "") << r.target;
  // The relay key never reaches the request log.
  const std::string key = base.substr(std::string("/api/personalive/worker/").size());
  for (const auto& line : server->log_lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(WorkerRelay, RefusesOtherKeysAndSaysWhenTheWorkerIsUnreachable) {
  VendorStandIn worker([](const SeenRequest&) { return StandInReply{200, "application/json", "{}"}; });
  start(worker.url());
  EXPECT_EQ(http_call(server->port(), {"GET", "/api/personalive/worker/not-the-key/health", {}, ""}).status, 404u);
  EXPECT_TRUE(worker.requests().empty());

  start("http://127.0.0.1:9");  // nothing listens on the discard port
  const auto reply = http_call(server->port(), {"GET", base + "/health", {}, ""});
  EXPECT_EQ(reply.status, 502u);
  EXPECT_NE(reply.json().value("error", "").find("Cannot reach your GPU worker at http://127.0.0.1:9"),
            std::string::npos)
      << reply.body;
}

TEST_F(WorkerRelay, CarriesTheWorkersSocketMessageByMessage) {
  EchoWorker worker;
  start(worker.url());
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect({net::ip::make_address("127.0.0.1"), server->port()});
  websocket::stream<tcp::socket> ws(std::move(socket));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.set(beast::http::field::origin, "http://127.0.0.1:4173"); }));
  ws.handshake("127.0.0.1:" + std::to_string(server->port()), base + "/ws/stream");
  for (const bool binary : {true, false, true}) {
    ws.binary(binary);
    const std::string frame = binary ? std::string("\x52\x49\x46\x46\x00\x01", 6) : std::string("mode:faceswap_hd");
    ws.write(net::buffer(frame));
    beast::flat_buffer buffer;
    ws.read(buffer);
    EXPECT_EQ(ws.got_binary(), binary);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), "worker:" + frame);
  }
  ws.close(websocket::close_code::normal);
}

TEST_F(WorkerRelay, ClosesThePagesSocketWithAReasonWhenTheWorkerIsUnreachable) {
  start("http://127.0.0.1:9");
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect({net::ip::make_address("127.0.0.1"), server->port()});
  websocket::stream<tcp::socket> ws(std::move(socket));
  ws.handshake("127.0.0.1:" + std::to_string(server->port()), base + "/ws/stream");
  beast::flat_buffer buffer;
  beast::error_code ec;
  ws.read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(ws.reason().code, websocket::close_code::try_again_later);
  EXPECT_NE(std::string(ws.reason().reason.c_str()).find("Cannot reach your GPU worker"), std::string::npos);
}

}  // namespace
}  // namespace nuvora::test
