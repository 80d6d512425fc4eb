// The signalling socket over real WebSockets: rooms of two, relay to the other member only,
// refusals, limits and shutdown.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket.hpp>

#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

json offer(const std::string& room) {
  return {{"type", "offer"}, {"roomId", room}, {"sdp", {{"type", "offer"}, {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}}}};
}
json answer(const std::string& room) {
  return {{"type", "answer"}, {"roomId", room}, {"sdp", {{"type", "answer"}, {"sdp", "v=0\r\n"}}}};
}
json ice(const std::string& room, int n) {
  return {{"type", "ice"},
          {"roomId", room},
          {"candidate",
           {{"candidate", "candidate:" + std::to_string(n) + " 1 udp 2122260223 127.0.0.1 5000" + std::to_string(n) +
                              " typ host"},
            {"sdpMid", "0"},
            {"sdpMLineIndex", 0},
            {"usernameFragment", "abcd"}}}};
}

class Signalling : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(Signalling, TwoMembersMeetAndRelayOnlyToEachOther) {
  WsClient a(server.port());
  WsClient b(server.port());
  EXPECT_EQ(a.join("ABC234"), (json{{"type", "joined"}, {"roomId", "ABC234"}, {"peerCount", 1}}));
  // Typed in lower case with blanks, the code names the same room.
  EXPECT_EQ(b.join("  abc234 "), (json{{"type", "joined"}, {"roomId", "ABC234"}, {"peerCount", 2}}));
  EXPECT_EQ(a.next_json()["type"], "peer-joined");

  a.send(offer("ABC234"));
  EXPECT_EQ(b.next_json(), offer("ABC234"));
  b.send(answer("ABC234"));
  EXPECT_EQ(a.next_json(), answer("ABC234"));
  for (int i = 0; i < 5; ++i) a.send(ice("ABC234", i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.next_json(), ice("ABC234", i)) << "in order";
  b.send(ice("ABC234", 9));
  EXPECT_EQ(a.next_json(), ice("ABC234", 9));
  // Nothing came back to the senders.
  EXPECT_EQ(a.next(200ms), std::nullopt);
  EXPECT_EQ(b.next(50ms), std::nullopt);
}

TEST_F(Signalling, RoomsDoNotHearEachOther) {
  WsClient a(server.port()), b(server.port()), c(server.port()), d(server.port());
  a.join("RED");
  b.join("RED");
  a.next_json();  // peer-joined
  c.join("BLUE");
  d.join("BLUE");
  c.next_json();
  a.send(offer("RED"));
  EXPECT_EQ(b.next_json(), offer("RED"));
  EXPECT_EQ(c.next(100ms), std::nullopt);
  EXPECT_EQ(d.next(50ms), std::nullopt);
  EXPECT_EQ(server.server().room_count(), 2u);
}

TEST_F(Signalling, AThirdMemberIsRefusedAndCanJoinElsewhere) {
  WsClient a(server.port()), b(server.port()), c(server.port());
  a.join("FULL");
  b.join("FULL");
  a.next_json();
  const auto refused = c.join("FULL");
  EXPECT_EQ(refused["type"], "error");
  EXPECT_NE(refused.value("message", "").find("full"), std::string::npos);
  EXPECT_EQ(a.next(100ms), std::nullopt);  // the members are not told
  // The refused member is not in the room: its messages reach nobody there.
  c.send(offer("FULL"));
  EXPECT_EQ(c.next_json()["type"], "error");
  EXPECT_EQ(b.next(100ms), std::nullopt);
  EXPECT_EQ(c.join("ANEW")["peerCount"], 1);
}

TEST_F(Signalling, PeerLeftOnDisconnectAndTheRoomGoesWithTheLastMember) {
  auto a = std::make_unique<WsClient>(server.port());
  auto b = std::make_unique<WsClient>(server.port());
  a->join("GRAY");
  b->join("GRAY");
  a->next_json();
  b.reset();
  EXPECT_EQ(a->next_json(), (json{{"type", "peer-left"}, {"roomId", "GRAY"}}));
  EXPECT_EQ(server.server().room_count(), 1u);
  // The place is free again: a newcomer meets the one who stayed.
  WsClient c(server.port());
  EXPECT_EQ(c.join("GRAY")["peerCount"], 2);
  EXPECT_EQ(a->next_json()["type"], "peer-joined");
  a.reset();
  EXPECT_EQ(c.next_json()["type"], "peer-left");
  c.send({{"type", "join"}, {"roomId", "ELSE"}});  // switching rooms leaves the old one
  EXPECT_EQ(c.next_json()["roomId"], "ELSE");
  EXPECT_TRUE(wait_until([&] { return server.server().room_count() == 1; }));
}

TEST_F(Signalling, BadMessagesGetAnErrorAndTheSocketStaysUsable) {
  WsClient a(server.port());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "not valid JSON"},
      {"[1,2]", "JSON object"},
      {R"({"type":"dance"})", "Unknown message type"},
      {R"({"type":"join","roomId":"IO01"})", "Room codes"},
      {R"({"type":"join","roomId":"WAYTOOLONGCODE"})", "Room codes"},
      {offer("ABC").dump(), "Join a room before sending \"offer\""},
      {R"({"type":"ice","roomId":"ABC"})", "candidate"},
  };
  for (const auto& [text, reason] : cases) {
    a.send_text(text);
    const auto reply = a.next_json();
    EXPECT_EQ(reply["type"], "error") << text;
    EXPECT_NE(reply.value("message", "").find(reason), std::string::npos) << text << " -> " << reply.dump();
  }
  a.send_binary(std::string("\x00\x01\x02", 3));
  EXPECT_NE(a.next_json().value("message", "").find("Binary frames"), std::string::npos);
  EXPECT_EQ(a.join("ABC")["type"], "joined");
  a.send(offer("XYZ"));
  EXPECT_NE(a.next_json().value("message", "").find("does not match"), std::string::npos);
}

TEST_F(Signalling, AMessageOver64KiBClosesWith1009AndThePeerIsTold) {
  WsClient a(server.port()), b(server.port());
  a.join("HUGE");
  b.join("HUGE");
  a.next_json();
  auto just_fits = offer("HUGE");
  just_fits["sdp"]["sdp"] = std::string(64 * 1024 - 100, 'x');
  b.send(just_fits);
  EXPECT_EQ(a.next_json(), just_fits);
  auto too_big = offer("HUGE");
  too_big["sdp"]["sdp"] = std::string(64 * 1024 + 1, 'x');
  b.send(too_big);
  EXPECT_EQ(b.wait_closed(), 1009u);
  EXPECT_EQ(a.next_json()["type"], "peer-left");
}

// A member that stops reading is dropped once its queue is full; the sender is not held up.
TEST(SignallingLimits, AMemberThatStopsReadingIsDropped) {
  auto options = TestServer::defaults();
  options.limits.ws_queue_bytes = 256 * 1024;
  TestServer server(options);
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  net::io_context ioc;
  websocket::stream<net::ip::tcp::socket> stuck(ioc);
  stuck.next_layer().open(net::ip::tcp::v4());
  stuck.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
  stuck.next_layer().connect({net::ip::make_address("127.0.0.1"), server.port()});
  stuck.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
  stuck.write(net::buffer(json{{"type", "join"}, {"roomId", "SLAB"}}.dump()));

  WsClient sender(server.port());
  EXPECT_EQ(sender.join("SLAB")["peerCount"], 2);
  auto big = offer("SLAB");
  big["sdp"]["sdp"] = std::string(60 * 1024, 's');
  std::optional<std::string> told;
  for (int i = 0; i < 2000 && !told; ++i) {
    sender.send(big);
    told = sender.next(std::chrono::milliseconds(0));
  }
  if (!told) told = sender.next(2s);
  ASSERT_TRUE(told);
  EXPECT_EQ(json::parse(*told)["type"], "peer-left");
  EXPECT_EQ(sender.join("SLAB")["peerCount"], 1);
}

TEST(SignallingLimits, DeadPeersTimeOutWhileLiveOnesArePinged) {
  auto options = TestServer::defaults();
  options.limits.ws_idle = std::chrono::milliseconds(300);
  TestServer server(options);
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  // A client that never reads never answers the server's pings.
  net::io_context ioc;
  websocket::stream<net::ip::tcp::socket> silent(ioc);
  silent.next_layer().connect({net::ip::make_address("127.0.0.1"), server.port()});
  silent.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
  silent.write(net::buffer(json{{"type", "join"}, {"roomId", "NAPS"}}.dump()));
  WsClient live(server.port());  // reads all the time, so it answers pings
  EXPECT_EQ(live.join("NAPS")["peerCount"], 2);
  EXPECT_EQ(live.next_json(3s)["type"], "peer-left");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(live.wait_closed(0ms), std::nullopt);
  EXPECT_EQ(live.join("NAPS")["peerCount"], 1);
}

TEST(SignallingAccess, UpgradesNeedAnAllowedOriginAndALoopbackHost) {
  TestServer server;
  const auto port = server.port();
  const std::string loopback = "127.0.0.1:" + std::to_string(port);
  const std::vector<std::tuple<std::optional<std::string>, std::string, std::string, unsigned>> cases = {
      {"nuvora://localhost", loopback, "/ws", 101},
      {"http://localhost:1420", "localhost:" + std::to_string(port), "/ws", 101},
      {"http://127.0.0.1:4173", loopback, "/ws?room=x", 101},
      {std::nullopt, loopback, "/ws", 101},  // not a browser
      {"http://evil.test", loopback, "/ws", 403},
      {"null", loopback, "/ws", 403},
      {"nuvora://localhost", "evil.test:" + std::to_string(port), "/ws", 403},
      {"nuvora://localhost", loopback, "/socket", 404},
  };
  for (const auto& [origin, host, target, status] : cases) {
    EXPECT_EQ(ws_upgrade_status(port, origin, host, target), status) << (origin ? *origin : "(none)") << " " << host;
  }
}

TEST(SignallingShutdown, StoppingTheServerClosesMembersWithGoingAway) {
  auto server = std::make_unique<TestServer>();
  WsClient a(server->port()), b(server->port());
  a.join("BYE");
  b.join("BYE");
  a.next_json();
  server.reset();
  EXPECT_EQ(a.wait_closed(), 1001u);
  EXPECT_EQ(b.wait_closed(), 1001u);
}

}  // namespace
}  // namespace nuvora::test
