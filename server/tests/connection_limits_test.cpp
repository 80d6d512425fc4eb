// Connections that never send a request: bounded per peer address and in total, closed soon, and
// never able to keep a client that does send one (/health) from being answered.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>

#include "connection_registry.h"
#include "http/forwarded_for.h"
#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

namespace net = boost::asio;

struct FakeSession : Closable {
  bool told = false;
  void shut_down() override { told = true; }
};

TEST(ConnectionRegistry, CapsPerAddressAndGivesWayOnlyFromTheOldestWaiting) {
  ConnectionRegistry registry(3, 2);
  std::vector<std::shared_ptr<FakeSession>> sessions;
  std::vector<ConnectionRegistry::Ticket> tickets;
  const auto admit = [&](const std::string& address) {
    auto ticket = registry.admit(address);
    if (!ticket) return false;
    sessions.push_back(std::make_shared<FakeSession>());
    ticket->track(sessions.back());
    tickets.push_back(std::move(*ticket));
    return true;
  };
  ASSERT_TRUE(admit("10.0.0.1"));
  ASSERT_TRUE(admit("10.0.0.1"));
  EXPECT_FALSE(admit("10.0.0.1"));                                         // its share
  EXPECT_TRUE(registry.admit("10.0.0.1", /*limited=*/false).has_value());  // a trusted proxy has none
  ASSERT_TRUE(admit("10.0.0.2"));
  // Full. The first is busy with a request; the second is the oldest still waiting, and gives way.
  tickets[0].set_waiting(false);
  ASSERT_TRUE(admit("10.0.0.3"));
  EXPECT_FALSE(sessions[0]->told);
  EXPECT_TRUE(sessions[1]->told);
  EXPECT_EQ(registry.count(), 3u);
  // Once every place is busy, newcomers are refused.
  for (auto& ticket : tickets) ticket.set_waiting(false);
  EXPECT_FALSE(admit("10.0.0.4"));
  // A place that is given back, and the address's share with it, can be taken again.
  tickets.erase(tickets.begin());
  EXPECT_TRUE(admit("10.0.0.1"));
}

// Opens idle connections from `addresses` loopback addresses, `each` from every one.
std::vector<net::ip::tcp::socket> idle_connections(net::io_context& ioc, std::uint16_t port, int addresses, int each) {
  std::vector<net::ip::tcp::socket> sockets;
  for (int a = 0; a < addresses; ++a) {
    const auto source = net::ip::make_address("127.0.1." + std::to_string(a + 1));
    for (int i = 0; i < each; ++i) {
      net::ip::tcp::socket socket(ioc);
      socket.open(net::ip::tcp::v4());
      socket.bind({source, 0});
      socket.connect({net::ip::make_address("127.0.0.1"), port});
      sockets.push_back(std::move(socket));
    }
  }
  return sockets;
}

bool raise_descriptor_limit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(ConnectionLimits, HealthAnswersUnderFourThousandIdleConnections) {
  // Both ends of every connection live in this process.
  if (!raise_descriptor_limit(2 * 4096 + 512)) GTEST_SKIP() << "the descriptor limit is below 8,704";
  TestServer server;
  net::io_context ioc;
  auto idle = idle_connections(ioc, server.port(), 16, 256);  // every address at its share
  ASSERT_TRUE(wait_until([&] { return server.server().connection_count() == 4096; }, 10s));
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(http_call(server.port(), {"GET", "/health", {}, ""}, 5s).status, 200u) << round;
  }
  // An address beyond its share is refused at once, whatever room is left.
  net::ip::tcp::socket extra(ioc);
  extra.open(net::ip::tcp::v4());
  extra.bind({net::ip::make_address("127.0.1.1"), 0});
  extra.connect({net::ip::make_address("127.0.0.1"), server.port()});
  char byte = 0;
  boost::system::error_code ec;
  extra.read_some(net::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
}

TEST(ConnectionLimits, ConnectionsThatSendNoRequestAreClosedSoon) {
  auto options = TestServer::defaults();
  options.limits.http_idle = std::chrono::milliseconds(300);
  TestServer server(options);
  net::io_context ioc;
  auto idle = idle_connections(ioc, server.port(), 1, 20);
  ASSERT_TRUE(wait_until([&] { return server.server().connection_count() == 20; }));
  EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 0; }, 5s));
  // One that asked and then idles in keep-alive goes the same way.
  net::ip::tcp::socket kept(ioc);
  kept.connect({net::ip::make_address("127.0.0.1"), server.port()});
  const std::string ask = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  net::write(kept, net::buffer(ask));
  EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 0; }, 5s));
}

TEST(ForwardedFor, TheLastEntryIsTheClientTheProxySaw) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"203.0.113.7", "203.0.113.7"},
      {"198.51.100.1, 203.0.113.7", "203.0.113.7"},  // the first was written by the client
      {" 2001:db8::1 ", "2001:db8::1"},
      {"203.0.113.7, studio.example.com", std::nullopt},
      {"203.0.113.7,", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [header, client] : cases) EXPECT_EQ(forwarded_client(header), client) << header;
}

// Behind a proxy every client arrives from its address: only a configured proxy's word about the
// client counts, and its connections are not held to one address's share.
TEST(ConnectionLimits, OnlyATrustedProxyNamesTheClientAndCarriesMoreThanOneShare) {
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted proxy" : "no trusted proxy");
    auto options = TestServer::defaults();
    options.limits.max_connections_per_address = 2;
    if (trusted) options.trusted_proxies = {"127.0.0.1"};
    TestServer server(options);
    const auto reply =
        http_call(server.port(), {"GET", "/health", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.7"}}, ""});
    ASSERT_EQ(reply.status, 200u);
    ASSERT_TRUE(wait_until([&] { return !server.log_lines().empty(); }));
    EXPECT_EQ(server.log_lines().back().substr(0, 12), trusted ? "203.0.113.7 " : "127.0.0.1 GE");
    net::io_context ioc;
    std::vector<net::ip::tcp::socket> sockets;
    for (int i = 0; i < 3; ++i) {
      sockets.emplace_back(ioc);
      sockets.back().connect({net::ip::make_address("127.0.0.1"), server.port()});
    }
    if (trusted) {
      EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 3; }));
    } else {
      char byte = 0;
      boost::system::error_code ec;
      sockets.back().read_some(net::buffer(&byte, 1), ec);  // the third is closed at once
      EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
      EXPECT_EQ(server.server().connection_count(), 2u);
    }
  }
}

}  // namespace
}  // namespace nuvora::test
