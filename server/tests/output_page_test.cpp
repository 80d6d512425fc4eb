// The output page: its watch key (issued, revoked, compared), what the key opens and what it does
// not, and viewers fed beside the rooms of two without disturbing each other.
#include <gtest/gtest.h>

#include "output/output_channel.h"
#include "output/watch_keys.h"
#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

TEST(WatchKeys, IssueKeepsOneKeyUntilRevoked) {
  WatchKeys keys;
  EXPECT_FALSE(keys.admits("")) << "no key yet";
  const std::string key = keys.issue();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(keys.issue(), key) << "asking again gives the same address";
  std::string near = key;
  // Changes just the last character and keeps the length, picking '1' when the key already ends in
  // '0' so that the result surely differs.
  near.back() = near.back() == '0' ? '1' : '0';
  // Besides the exact key, the rows offer one wrong character at full length, a 63-character
  // prefix and a 65-character extension, so a comparison that stops at the shorter string would
  // fail here.
  const struct {
    std::string offered;
    bool admitted;
  } cases[] = {{key, true}, {near, false}, {key.substr(0, 63), false}, {key + "0", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(keys.admits(c.offered), c.admitted) << c.offered;
  // The return value tells whether there was a key to take away, which is why the second call
  // below gives false.
  EXPECT_TRUE(keys.revoke());
  EXPECT_FALSE(keys.admits(key));
  EXPECT_FALSE(keys.revoke()) << "nothing left to revoke";
  const std::string next = keys.issue();
  EXPECT_NE(next, key);
  EXPECT_FALSE(keys.admits(key)) << "the revoked key stays refused";
}

TEST(WatchKeys, ReadsTheOfferedKeyAndTheServersOwnOrigin) {
  // The key travels as an entry in the comma-separated subprotocol list. Its position and the
  // spaces around it do not matter, and an entry with the token prefix does not count as a watch
  // key.
  EXPECT_EQ(watch_key_offered("nuvora.signal, nuvora.watch.abc"), "abc");
  EXPECT_EQ(watch_key_offered(" nuvora.watch.abc ,nuvora.signal"), "abc");
  EXPECT_EQ(watch_key_offered("nuvora.signal, nuvora.token.abc"), "");
  // The whole authority after the scheme has to equal the host, port included. A host that merely
  // appears later in the origin, as a path, is not enough, and an empty host matches nothing.
  EXPECT_TRUE(own_page_origin("http://127.0.0.1:8787", "127.0.0.1:8787"));
  EXPECT_FALSE(own_page_origin("http://127.0.0.1:8788", "127.0.0.1:8787"));
  EXPECT_FALSE(own_page_origin("http://evil.example/127.0.0.1:8787", "127.0.0.1:8787"));
  EXPECT_FALSE(own_page_origin("http://", ""));
}

// GoogleTest builds a new fixture for each test, so each one starts with its own server, without a
// key issued or viewers numbered by an earlier test.
class OutputPage : public ::testing::Test {
 protected:
  // The port is read from the running server, so this origin matches the address the page would
  // really be served from.
  std::string own() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  // Asks with the bearer token, as the studio does. If the reply has no key field the result is an
  // empty string, and the callers' later checks then fail.
  std::string issue() {
    const auto reply = post_json(server.port(), "/api/output/key", json::object(), server.bearer());
    EXPECT_EQ(reply.status, 200u);
    return reply.json().value("key", "");
  }
  // Names the signalling protocol beside the key, so the server has an entry it can select in its
  // answer without repeating the key.
  static std::string watching(const std::string& key) { return "nuvora.signal, nuvora.watch." + key; }
  // Connects with an empty token and the page's own origin, so the watch key is the only
  // credential this client presents.
  std::unique_ptr<WsClient> viewer(const std::string& key) {
    return std::make_unique<WsClient>(server.port(), "", own(), "/ws", watching(key));
  }
  TestServer server;
};

TEST_F(OutputPage, ServesThePageUnderAStrictPolicy) {
  for (const std::string target : {"/output", "/output.js"}) {
    const auto reply = http_call(server.port(), {"GET", target, {}, ""});
    EXPECT_EQ(reply.status, 200u) << target;
    const std::string policy = reply.header("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << target;
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << target;
    // One search covers both 'unsafe-inline' and 'unsafe-eval' in whichever directive they might
    // turn up.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << target;
    EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
  }
  // The page has to load its script as a separate file, since a policy of 'self' without
  // 'unsafe-inline' blocks inline scripts.
  EXPECT_NE(http_call(server.port(), {"GET", "/output", {}, ""}).body.find("/output.js"), std::string::npos);
  // The key is only for the studio to ask for and revoke.
  for (const std::string target : {"/api/output/key", "/api/output/revoke"})
    EXPECT_EQ(post_json(server.port(), target, json::object(), "").status, 401u) << target;
}

TEST_F(OutputPage, TheWatchKeyOpensOnlyTheViewerSocket) {
  const std::string key = issue();
  const std::string foreign = "http://evil.example";
  // An empty optional origin means that the client sends no Origin header, as programs outside a
  // browser do. The rows vary origin, path and credential, so a status shows which combination was
  // refused; the key on another socket gives 403 with the page's origin and 401 without one.
  const struct {
    const char* what;
    std::optional<std::string> origin;
    std::string target;
    std::optional<std::string> protocols;
    unsigned status;
  } cases[] = {
      {"the page's socket", own(), "/ws", watching(key), 101},
      {"a program without Origin", std::nullopt, "/ws", watching(key), 101},
      {"a wrong key", own(), "/ws", watching(std::string(64, 'a')), 403},
      {"another site's page", foreign, "/ws", watching(key), 403},
      {"the page's origin with no key", own(), "/ws", std::string("nuvora.signal"), 403},
      {"the page's origin with the token", own(), "/ws", token_protocols(server.token()), 403},
      {"the key on the camera socket", own(), "/ws/camera", watching(key), 403},
      {"the key on the microphone socket", std::nullopt, "/ws/microphone", watching(key), 401},
  };
  for (const auto& c : cases) {
    const auto result = ws_upgrade(server.port(), c.origin, "", c.target, c.protocols);
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.status == 101) {
      // The selected protocol is the plain one, so the key is not echoed in the response headers.
      EXPECT_EQ(result.protocol, "nuvora.signal") << c.what;
    }
  }
  // Nor does the page's origin reach the API.
  EXPECT_EQ(http_call(server.port(), {"GET", "/api/session", {{"Origin", own()}}, ""}).status, 403u);

  // Revoking first and issuing again afterwards shows both halves: the old key stops opening
  // sockets, and a new key, different from it, works at once.
  EXPECT_EQ(post_json(server.port(), "/api/output/revoke", json::object(), server.bearer()).json()["revoked"], true);
  EXPECT_EQ(ws_upgrade(server.port(), own(), "", "/ws", watching(key)).status, 403u) << "revoked";
  const std::string next = issue();
  EXPECT_NE(next, key);
  EXPECT_EQ(ws_upgrade(server.port(), own(), "", "/ws", watching(next)).status, 101u);
}

// Serves as both the message the studio sends and the one the viewer should receive, so comparing
// the two proves that the server passes the offer on unchanged, viewerId included.
json offer_to(const std::string& viewer, const std::string& sdp) {
  return {{"type", "offer"}, {"viewerId", viewer}, {"sdp", {{"type", "offer"}, {"sdp", sdp}}}};
}

// Messages are read strictly in order with next_json, so each one a client receives must be
// consumed before the next can be checked. Moving a step changes what the later reads see.
TEST_F(OutputPage, EachViewerHasItsOwnExchangeBesideThePeerRoom) {
  const std::string key = issue();
  WsClient studio(server.port(), server.token());
  WsClient peer(server.port(), server.token());
  EXPECT_EQ(studio.join("ROOM1")["peerCount"], 1);
  EXPECT_EQ(peer.join("ROOM1")["peerCount"], 2);
  // Takes the join notice off the studio's queue; left there, it would be read in place of the
  // viewer-joined message further down.
  EXPECT_EQ(studio.next_json()["type"], "peer-joined");

  auto first = viewer(key);
  first->send({{"type", "watch"}});
  // A viewer may start watching before anything is broadcast. It is told that nothing is live and
  // then waits.
  EXPECT_EQ(first->next_json(), (json{{"type", "watching"}, {"live", false}}));
  studio.send({{"type", "broadcast"}});
  // Starting the broadcast announces the viewer that was already waiting, under the id the studio
  // must use to address it.
  EXPECT_EQ(studio.next_json(), (json{{"type", "viewer-joined"}, {"viewerId", "v1"}}));
  studio.send(offer_to("v1", "one"));
  EXPECT_EQ(first->next_json(), offer_to("v1", "one"));
  first->send({{"type", "answer"}, {"sdp", "a1"}});
  // The viewer sends no id of its own; the server adds viewerId, so the studio can tell which
  // exchange the answer belongs to.
  EXPECT_EQ(studio.next_json(), (json{{"type", "answer"}, {"sdp", "a1"}, {"viewerId", "v1"}}));

  {
    // This viewer lives only until the end of the block. Its destructor drops the connection, and
    // that produces the viewer-left message checked after the block.
    auto second = viewer(key);
    second->send({{"type", "watch"}});
    // Arriving during a broadcast gives live true straight away, and the studio hears of v2
    // without having to announce itself again.
    EXPECT_EQ(second->next_json(), (json{{"type", "watching"}, {"live", true}}));
    EXPECT_EQ(studio.next_json(), (json{{"type", "viewer-joined"}, {"viewerId", "v2"}}));
    studio.send(offer_to("v2", "two"));
    EXPECT_EQ(second->next_json(), offer_to("v2", "two"));
    // A viewer takes no part in rooms and cannot speak for the studio.
    second->send({{"type", "join"}, {"roomId", "ROOM1"}});
    // The refusal comes back as an error message on the same socket, which stays open: the next
    // message sent on it is answered too.
    EXPECT_EQ(second->next_json()["type"], "error");
    second->send(offer_to("v1", "forged"));
    EXPECT_EQ(second->next_json()["type"], "error");
  }
  EXPECT_EQ(studio.next_json(), (json{{"type", "viewer-left"}, {"viewerId", "v2"}}));
  EXPECT_FALSE(first->next(300ms)) << "the first viewer heard nothing of the second";

  // The peer room works as before, and its members hear nothing of the viewers.
  const json room_offer = {{"type", "offer"}, {"roomId", "ROOM1"}, {"sdp", {{"type", "offer"}, {"sdp", "room"}}}};
  studio.send(room_offer);
  EXPECT_EQ(peer.next_json(), room_offer);
  // Silence can only be checked by waiting, so 300 ms without a message stands for "nothing was
  // sent". The studio's viewer traffic above would have shown up here if it leaked into the room.
  EXPECT_FALSE(peer.next(300ms));

  studio.send({{"type", "broadcast-end"}});
  // Ending the broadcast keeps the viewer registered: the next broadcast announces it again as v1,
  // though it has sent no new watch message.
  EXPECT_EQ(first->next_json(), (json{{"type", "off-air"}}));
  studio.send({{"type", "broadcast"}});
  EXPECT_EQ(studio.next_json(), (json{{"type", "viewer-joined"}, {"viewerId", "v1"}})) << "live again";

  EXPECT_EQ(post_json(server.port(), "/api/output/revoke", json::object(), server.bearer()).status, 200u);
  // Revoking ends the watching but not the connection, so the viewer can be told why, and its
  // later attempt to watch gets an error instead of silence.
  EXPECT_EQ(first->next_json(), (json{{"type", "revoked"}}));
  EXPECT_EQ(studio.next_json(), (json{{"type", "viewer-left"}, {"viewerId", "v1"}}));
  first->send({{"type", "watch"}});
  EXPECT_EQ(first->next_json()["type"], "error") << "a revoked key does not watch again";
}

TEST_F(OutputPage, AStudioThatGoesAwayTakesTheBroadcastWithIt) {
  const std::string key = issue();
  auto first = viewer(key);
  first->send({{"type", "watch"}});
  EXPECT_EQ(first->next_json()["live"], false);
  {
    // The studio never sends broadcast-end. Leaving this block closes its socket, and the server
    // must treat that as the end of the broadcast.
    WsClient studio(server.port(), server.token());
    studio.send({{"type", "broadcast"}});
    EXPECT_EQ(studio.next_json()["viewerId"], "v1");
  }
  EXPECT_EQ(first->next_json(), (json{{"type", "off-air"}}));
  first->send({{"type", "answer"}, {"sdp", "late"}});
  EXPECT_FALSE(first->next(300ms)) << "an answer with nobody to take it is dropped quietly";
}

}  // namespace
}  // namespace nuvora::test
