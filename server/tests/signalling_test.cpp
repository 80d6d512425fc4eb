// The signalling socket over real WebSockets: rooms of two, relay to the other member only,
// refusals, limits and shutdown.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket.hpp>

#include "signalling/room_code.h"
#include "support/clients.h"
#include "support/frames.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;
using test::client_frame;
using test::close_payload;
using test::FrameBits;

// The tests compare a relayed message with a second call of this helper, so it must give equal
// values for equal rooms.
json offer(const std::string& room) {
  return {{"type", "offer"},
          {"roomId", room},
          {"sdp", {{"type", "offer"}, {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}}}};
}
json answer(const std::string& room) {
  return {{"type", "answer"}, {"roomId", room}, {"sdp", {{"type", "answer"}, {"sdp", "v=0\r\n"}}}};
}
// n goes into the candidate number and the end of the port, so ice(room, 3) holds "candidate:3"
// and port 50003. Messages with different n differ, which lets the tests notice a lost, repeated
// or reordered one.
json ice(const std::string& room, int n) {
  return {{"type", "ice"},
          {"roomId", room},
          {"candidate",
           {{"candidate",
             "candidate:" + std::to_string(n) + " 1 udp 2122260223 127.0.0.1 5000" + std::to_string(n) + " typ host"},
            {"sdpMid", "0"},
            {"sdpMLineIndex", 0},
            {"usernameFragment", "abcd"}}}};
}

// The framework builds a new fixture for each test, so rooms and counts start from nothing.
// Clients are locals of the test body and are gone before this server is destroyed.
class Signalling : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(Signalling, TwoMembersMeetAndRelayOnlyToEachOther) {
  WsClient a(server.port(), server.token());
  WsClient b(server.port(), server.token());
  EXPECT_EQ(a.join("ABC234"), (json{{"type", "joined"}, {"roomId", "ABC234"}, {"peerCount", 1}}));
  // Typed in lower case with blanks, the code names the same room.
  EXPECT_EQ(b.join("  abc234 "), (json{{"type", "joined"}, {"roomId", "ABC234"}, {"peerCount", 2}}));
  // Only the member already present hears of the newcomer. This message must be taken out here, or
  // the later reads from a would be one behind.
  EXPECT_EQ(a.next_json()["type"], "peer-joined");

  a.send(offer("ABC234"));
  // next_json takes the oldest waiting message, so this also shows that b got no peer-joined about
  // itself.
  EXPECT_EQ(b.next_json(), offer("ABC234"));
  b.send(answer("ABC234"));
  EXPECT_EQ(a.next_json(), answer("ABC234"));
  for (int i = 0; i < 5; ++i) a.send(ice("ABC234", i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.next_json(), ice("ABC234", i)) << "in order";
  b.send(ice("ABC234", 9));
  EXPECT_EQ(a.next_json(), ice("ABC234", 9));
  // Nothing came back to the senders.
  EXPECT_EQ(a.next(200ms), std::nullopt);
  // The time spent waiting on a has passed for b as well, so a shorter wait is enough here.
  EXPECT_EQ(b.next(50ms), std::nullopt);
}

TEST_F(Signalling, RoomsDoNotHearEachOther) {
  WsClient a(server.port(), server.token()), b(server.port(), server.token()), c(server.port(), server.token()),
      d(server.port(), server.token());
  a.join("RED");
  b.join("RED");
  a.next_json();  // peer-joined
  c.join("BLUE");
  d.join("BLUE");
  // Takes the peer-joined out of c's inbox, so that the silence checked below can only be broken
  // by a message from the other room.
  c.next_json();
  a.send(offer("RED"));
  EXPECT_EQ(b.next_json(), offer("RED"));
  EXPECT_EQ(c.next(100ms), std::nullopt);
  EXPECT_EQ(d.next(50ms), std::nullopt);
  // Four connections but two rooms: the count is of rooms, not of members.
  EXPECT_EQ(server.server().room_count(), 2u);
}

TEST_F(Signalling, AThirdMemberIsRefusedAndCanJoinElsewhere) {
  WsClient a(server.port(), server.token()), b(server.port(), server.token()), c(server.port(), server.token());
  a.join("FULL");
  b.join("FULL");
  a.next_json();
  const auto refused = c.join("FULL");
  EXPECT_EQ(refused["type"], "error");
  EXPECT_NE(refused.value("message", "").find("full"), std::string::npos);
  EXPECT_EQ(a.next(100ms), std::nullopt);  // the members are not told
  // The refused member is not in the room: its messages reach nobody there.
  c.send(offer("FULL"));
  // The offer is well formed, so what gets it an error is that the refused join left c without a
  // room.
  EXPECT_EQ(c.next_json()["type"], "error");
  EXPECT_EQ(b.next(100ms), std::nullopt);
  // The same socket can still join, so neither the refusal nor the error closed it.
  EXPECT_EQ(c.join("ANEW")["peerCount"], 1);
}

TEST_F(Signalling, PeerLeftOnDisconnectAndTheRoomGoesWithTheLastMember) {
  // The clients are held by pointer so that the test can disconnect them at a chosen moment.
  // Destroying a WsClient closes its TCP socket without a WebSocket close frame, so the server has
  // to notice a lost connection here, not a polite goodbye.
  auto a = std::make_unique<WsClient>(server.port(), server.token());
  auto b = std::make_unique<WsClient>(server.port(), server.token());
  a->join("GRAY");
  b->join("GRAY");
  a->next_json();
  b.reset();
  EXPECT_EQ(a->next_json(), (json{{"type", "peer-left"}, {"roomId", "GRAY"}}));
  EXPECT_EQ(server.server().room_count(), 1u);
  // The place is free again: a newcomer meets the one who stayed.
  WsClient c(server.port(), server.token());
  EXPECT_EQ(c.join("GRAY")["peerCount"], 2);
  EXPECT_EQ(a->next_json()["type"], "peer-joined");
  a.reset();
  EXPECT_EQ(c.next_json()["type"], "peer-left");
  // By now c is alone in GRAY, so its move must end that room as well as open ELSE. The count is
  // polled below, so the test does not depend on GRAY being gone before the reply is read.
  c.send({{"type", "join"}, {"roomId", "ELSE"}});  // switching rooms leaves the old one
  EXPECT_EQ(c.next_json()["roomId"], "ELSE");
  EXPECT_TRUE(wait_until([&] { return server.server().room_count() == 1; }));
}

TEST_F(Signalling, BadMessagesGetAnErrorAndTheSocketStaysUsable) {
  WsClient a(server.port(), server.token());
  // All rows go over one socket, which is in no room yet. The offer row relies on that: it is well
  // formed and fails just for want of a room. The ice row lacks its candidate and is refused for
  // that, which shows that the form of a message is checked before membership.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "not valid JSON"},
      {"[1,2]", "JSON object"},
      {R"({"type":"dance"})", "Unknown message type"},
      {R"({"type":"join","roomId":"IO-01"})", "Room codes"},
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
  // The length is given because the bytes start with a zero, and a string built from the bare
  // literal would be empty.
  a.send_binary(std::string("\x00\x01\x02", 3));
  EXPECT_NE(a.next_json().value("message", "").find("Binary frames"), std::string::npos);
  EXPECT_EQ(a.join("ABC")["type"], "joined");
  // The sender is in ABC but the message names XYZ, so being in some room is not enough: a roomId
  // that is given must be the sender's own.
  a.send(offer("XYZ"));
  EXPECT_NE(a.next_json().value("message", "").find("does not match"), std::string::npos);
}

TEST_F(Signalling, AMessageOver64KiBClosesWith1009AndThePeerIsTold) {
  WsClient a(server.port(), server.token()), b(server.port(), server.token());
  a.join("HUGE");
  b.join("HUGE");
  a.next_json();
  auto just_fits = offer("HUGE");
  // The text is 65436 bytes and the compact JSON around it 64, which makes 65500 in all, just
  // under the limit of 65536. The exact relay shows that a message this large is not cut.
  just_fits["sdp"]["sdp"] = std::string(64 * 1024 - 100, 'x');
  b.send(just_fits);
  EXPECT_EQ(a.next_json(), just_fits);
  auto too_big = offer("HUGE");
  // The SDP text alone is one byte over 64 KiB, so the message is too large whatever the JSON
  // around it adds.
  too_big["sdp"]["sdp"] = std::string(64 * 1024 + 1, 'x');
  b.send(too_big);
  EXPECT_EQ(b.wait_closed(), 1009u);
  EXPECT_EQ(a.next_json()["type"], "peer-left");
}

// Frames no browser sends still get the answer the WebSocket rules give them, and the peer is told.
TEST_F(Signalling, FramesAgainstTheRulesCloseWithTheirCode) {
  // With fin false a frame claims that more fragments follow, which the protocol forbids for
  // control frames such as a ping.
  const FrameBits open{.fin = false};
  // The first argument of client_frame is the opcode: 1 is text, 8 close, 9 ping, and 3 is not
  // assigned. The byte 0xe9 followed by a quote is no UTF-8 sequence, hence 1007. Code 1005 may
  // not be sent in a close frame, so it counts as a protocol error. A close with a valid code gets
  // that code back, and one without a code is expected to give 1000.
  const std::vector<std::tuple<std::string, std::string, unsigned>> cases = {
      {"unmasked", client_frame(1, "{}", {.masked = false}), 1002},
      {"reserved opcode", client_frame(3, ""), 1002},
      {"fragmented ping", client_frame(9, "", open), 1002},
      {"text that is not UTF-8", client_frame(1, "\"caf\xe9\""), 1007},
      {"reserved close code", client_frame(8, close_payload(1005)), 1002},
      {"a close with a code of its own", client_frame(8, close_payload(4000, "done")), 4000},
      {"a close without a code", client_frame(8, ""), 1000},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, bytes, code] = cases[i];
    // Every case has a room of its own (RULE0, RULE1 and so on), so members of an earlier case
    // cannot fill it or send stray messages into it.
    const std::string room = "RULE" + std::to_string(i);
    WsClient a(server.port(), server.token()), b(server.port(), server.token());
    a.join(room);
    b.join(room);
    a.next_json();
    // The bytes go to the TCP socket beneath the WebSocket layer, which would not build such
    // frames itself.
    b.send_raw(bytes);
    EXPECT_EQ(b.wait_closed(), code) << name;
    EXPECT_EQ(a.next_json()["type"], "peer-left") << name;
  }
}

TEST_F(Signalling, PingsAreAnsweredAndFragmentsArriveAsOneMessage) {
  WsClient a(server.port(), server.token()), b(server.port(), server.token());
  a.join("FRAG");
  b.join("FRAG");
  a.next_json();
  // A pong must carry the payload of its ping, so the text shows which ping was answered.
  b.send_raw(client_frame(9, "are you there"));
  EXPECT_EQ(b.next_pong(), "are you there");
  const std::string text = offer("FRAG").dump();
  // The message goes out as 10 bytes, then 30, then the rest. Opcode 0 continues the text frame
  // and only the last piece has fin set. The empty ping in the middle is legal, since control
  // frames may come between fragments, and it must not end up in the message or break it off.
  b.send_raw(client_frame(1, text.substr(0, 10), {.fin = false}) + client_frame(9, "") +
             client_frame(0, text.substr(10, 30), {.fin = false}) + client_frame(0, text.substr(40)));
  EXPECT_EQ(a.next_json(), offer("FRAG"));
  // An empty string is a pong without payload, whereas nullopt would mean that none arrived.
  EXPECT_EQ(b.next_pong(), "");
}

// However the bytes are cut into writes, every message arrives once, whole and in order.
TEST_F(Signalling, FramesAreRelayedWhateverTheWritesThatCarryThem) {
  WsClient a(server.port(), server.token()), b(server.port(), server.token());
  a.join("CUTS");
  b.join("CUTS");
  a.next_json();
  std::string burst;
  // All 50 frames go out in one write, so one read on the server may hold several frames and the
  // start of another.
  for (int i = 0; i < 50; ++i) burst += client_frame(1, ice("CUTS", i).dump());
  b.send_raw(burst);
  // ASSERT stops at the first missing message; otherwise every later turn could wait out its full
  // time limit.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(a.next_json(), ice("CUTS", i)) << i;

  auto big = offer("CUTS");
  big["sdp"]["sdp"] = std::string(60 * 1024, 'v');
  const std::string frame = client_frame(1, big.dump());
  // The pairs are offsets into the frame. A payload of this size has an 8-byte header: 2 bytes, 2
  // of length and 4 of mask. The first write carries one byte and the second ends inside the mask,
  // so the header arrives in three parts. The third write ends in the middle of the payload.
  for (const auto& [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 6}, {6, 30000}}) {
    b.send_raw(frame.substr(from, to - from));
    // The pause makes it likely that the pieces reach the server apart; without it TCP could join
    // them and the cuts would test nothing.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(a.next(50ms), std::nullopt) << "nothing before the frame is complete";
  // The end of the large frame shares a write with a complete small one, so bytes read past the
  // end of a message must be kept for the next.
  b.send_raw(frame.substr(30000) + client_frame(1, ice("CUTS", 99).dump()));
  EXPECT_EQ(a.next_json(), big);
  EXPECT_EQ(a.next_json(), ice("CUTS", 99));
}

// A member that stops reading is dropped once its queue is full; the sender is not held up.
TEST(SignallingLimits, AMemberThatStopsReadingIsDropped) {
  auto options = TestServer::defaults();
  // With messages of about 60 KiB, this queue has room for roughly four, so the limit is reached
  // soon after the socket buffers are full.
  options.limits.ws_queue_bytes = 256 * 1024;
  TestServer server(options);
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  net::io_context ioc;
  websocket::stream<net::ip::tcp::socket> stuck(ioc);
  // The socket is opened by hand because its receive buffer must be set before connecting, when
  // the TCP window is agreed. A small buffer keeps the system from taking in much data for a
  // client that does not read.
  stuck.next_layer().open(net::ip::tcp::v4());
  stuck.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
  stuck.next_layer().connect({net::ip::make_address("127.0.0.1"), server.port()});
  stuck.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
    request.set(boost::beast::http::field::sec_websocket_protocol, token_protocols(server.token()));
  }));
  stuck.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
  // Nothing is read from this socket after the handshake, not even the reply to this join.
  stuck.write(net::buffer(json{{"type", "join"}, {"roomId", "SLAB"}}.dump()));

  WsClient sender(server.port(), server.token());
  EXPECT_EQ(sender.join("SLAB")["peerCount"], 2);
  auto big = offer("SLAB");
  big["sdp"]["sdp"] = std::string(60 * 1024, 's');
  std::optional<std::string> told;
  // Each turn sends one message and looks for an answer without waiting. The loop ends as soon as
  // the server reports the loss, and at the latest after 2000 messages, about 117 MiB, which is
  // meant to be far more than the buffers on the way can hold.
  for (int i = 0; i < 2000 && !told; ++i) {
    sender.send(big);
    told = sender.next(std::chrono::milliseconds(0));
  }
  // The notice may still be on its way when the last message has been sent.
  if (!told) told = sender.next(2s);
  ASSERT_TRUE(told);
  EXPECT_EQ(json::parse(*told)["type"], "peer-left");
  // Joining again shows that the sender is still served and that the dropped member no longer
  // counts.
  EXPECT_EQ(sender.join("SLAB")["peerCount"], 1);
}

TEST(SignallingLimits, DeadPeersTimeOutWhileLiveOnesArePinged) {
  auto options = TestServer::defaults();
  // The short idle time lets the server give up on the silent client well within the 3 seconds
  // allowed below.
  options.limits.ws_idle = std::chrono::milliseconds(300);
  TestServer server(options);
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  // A client that never reads never answers the server's pings.
  net::io_context ioc;
  websocket::stream<net::ip::tcp::socket> silent(ioc);
  silent.next_layer().connect({net::ip::make_address("127.0.0.1"), server.port()});
  silent.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
    request.set(boost::beast::http::field::sec_websocket_protocol, token_protocols(server.token()));
  }));
  silent.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
  silent.write(net::buffer(json{{"type", "join"}, {"roomId", "NAPS"}}.dump()));
  WsClient live(server.port(), server.token());  // reads all the time, so it answers pings
  EXPECT_EQ(live.join("NAPS")["peerCount"], 2);
  EXPECT_EQ(live.next_json(3s)["type"], "peer-left");
  // This is more than three idle times in which the live client sends no message of its own, so
  // only its answers to pings can keep it connected.
  std::this_thread::sleep_for(1s);
  // With a limit of zero this only looks at the state: nullopt means that the connection is still
  // open.
  EXPECT_EQ(live.wait_closed(0ms), std::nullopt);
  EXPECT_EQ(live.join("NAPS")["peerCount"], 1);
}

TEST(SignallingAccess, UpgradesNeedTheTokenAnAllowedOriginAndALoopbackHost) {
  TestServer server;
  const auto port = server.port();
  const std::string loopback = "127.0.0.1:" + std::to_string(port);
  // This local is the header value with both protocols and hides the offer() helper within this
  // test.
  const std::string offer = token_protocols(server.token());
  // The wrong token has the length of the right one, so a check of the length alone would not
  // refuse it.
  const std::string wrong = token_protocols(std::string(server.token().size(), 'f'));
  // answered is the protocol named in the response, which is empty for a refused upgrade.
  struct Case {
    std::optional<std::string> origin;
    std::string host, target;
    std::optional<std::string> protocols;
    unsigned status;
    std::string answered;
  };
  // Each refused row has one thing wrong, so the status names the check that failed: 401 for the
  // token, 403 for the origin or host, 404 for the path. A token in the query string does not
  // count; it has to come as a protocol.
  const std::vector<Case> cases = {
      {"nuvora://localhost", loopback, "/ws", offer, 101, "nuvora.signal"},
      {"http://127.0.0.1:4173", loopback, "/ws?room=x", offer, 101, "nuvora.signal"},
      // Offered alone, the token's own protocol is the answer (a browser needs one it offered).
      {"nuvora://localhost", loopback, "/ws", "nuvora.token." + server.token(), 101, "nuvora.token." + server.token()},
      {std::nullopt, loopback, "/ws", offer, 101, "nuvora.signal"},  // not a browser
      {"nuvora://localhost", loopback, "/ws", std::nullopt, 401, ""},
      {"nuvora://localhost", loopback, "/ws", wrong, 401, ""},
      {"nuvora://localhost", loopback, "/ws", "nuvora.signal", 401, ""},
      {"nuvora://localhost", loopback, "/ws?token=" + server.token(), std::nullopt, 401, ""},
      // The development server's origins only with --dev.
      {"http://localhost:1420", "localhost:" + std::to_string(port), "/ws", offer, 403, ""},
      {"http://evil.test", loopback, "/ws", offer, 403, ""},
      {"null", loopback, "/ws", offer, 403, ""},
      {"nuvora://localhost", "evil.test:" + std::to_string(port), "/ws", offer, 403, ""},
      // Upgrades only on /ws, even on paths that exist.
      {"nuvora://localhost", loopback, "/socket", offer, 404, ""},
      {"nuvora://localhost", loopback, "/health", offer, 404, ""},
      {"nuvora://localhost", loopback, "/api/session", offer, 404, ""},
  };
  for (const auto& c : cases) {
    const auto result = ws_upgrade(port, c.origin, c.host, c.target, c.protocols);
    EXPECT_EQ(result.status, c.status) << (c.origin ? *c.origin : "(none)") << " " << c.host << c.target;
    EXPECT_EQ(result.protocol, c.answered) << c.target;
  }
  // The same origin that got 403 above must get 101 once dev is set. The empty host makes
  // ws_upgrade fill in the loopback address and port.
  auto dev = TestServer::defaults();
  dev.dev = true;
  TestServer dev_server(dev);
  EXPECT_EQ(
      ws_upgrade(dev_server.port(), "http://localhost:1420", "", "/ws", token_protocols(dev_server.token())).status,
      101u);
}

// An upgrade that is not a proper WebSocket handshake gets its refusal, and the connection ends
// (rather than waiting out the handshake time).
TEST(SignallingAccess, ABrokenHandshakeIsRefusedAndTheConnectionEnds) {
  TestServer server;
  // The head ends after a complete header line but without the blank line, so each case can add
  // its own headers and then end the request.
  const std::string head =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Protocol: " + token_protocols(server.token()) +
      "\r\n";
  // The first case has the right version but no key, which makes it a bad request. The second has
  // a key but an unsupported version, for which 426 is the answer.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Sec-WebSocket-Version: 13\r\n\r\n", "HTTP/1.1 400"},  // no key
      {"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n", "HTTP/1.1 426"},
  };
  for (const auto& [rest, status] : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto reply = raw_exchange(server.port(), head + rest, 5s);
    EXPECT_EQ(reply.substr(0, status.size()), status) << reply;
    // raw_exchange returns when the connection ends or after 5 seconds, so finishing in under 2
    // shows that the server closed it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the server ends the connection";
  }
  EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 0; }));
}

TEST(SignallingShutdown, StoppingTheServerClosesMembersWithGoingAway) {
  auto server = std::make_unique<TestServer>();
  WsClient a(server->port(), server->token()), b(server->port(), server->token());
  a.join("BYE");
  b.join("BYE");
  a.next_json();
  // Destroying the TestServer is what stops the server. Both clients read on threads of their own,
  // so the close code is recorded even though the test asks for it only afterwards.
  server.reset();
  EXPECT_EQ(a.wait_closed(), 1001u);
  EXPECT_EQ(b.wait_closed(), 1001u);
}

}  // namespace
}  // namespace nuvora::test
