// Rooms shared by several nuvora-server processes through one redis-server (--redis): members on
// different processes meet, relay to each other only, and hear about leaves, crashes of the other
// process and a restart of Redis.
#include <gtest/gtest.h>

#include <set>

#include "support/clients.h"
#include "support/process.h"
#include "support/redis_server.h"
#include "support/studio_process.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

json offer_with(const std::string& room, const std::string& sdp) {
  return {{"type", "offer"}, {"roomId", room}, {"sdp", {{"type", "offer"}, {"sdp", sdp}}}};
}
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
json joined(const std::string& room, int count) { return {{"type", "joined"}, {"roomId", room}, {"peerCount", count}}; }
json peer_left(const std::string& room) { return {{"type", "peer-left"}, {"roomId", room}}; }
std::string full(const std::string& room) { return "Room " + room + " is full: it holds two members"; }

class SharedRooms : public ::testing::Test {
 protected:
  Studio& studio(std::size_t i) {
    while (studios.size() <= i) studios.push_back(start_studio(redis.url()));
    return studios[i];
  }
  std::uint16_t port(std::size_t i) { return studio(i).port; }
  std::string room_members(const std::string& room) { return redis.call({"HLEN", "nuvora:room:" + room}); }
  std::string key_count(const std::string& pattern) {
    return redis.call({"EVAL", "return #redis.call('KEYS', ARGV[1])", "0", pattern});
  }

  // Two members meet in `room`, the first on process `first`, the second on process `second`.
  void meet(WsClient& a, WsClient& b, const std::string& room) {
    ASSERT_EQ(a.join(room), joined(room, 1));
    ASSERT_EQ(b.join(room), joined(room, 2));
    ASSERT_EQ(a.next_json(), (json{{"type", "peer-joined"}, {"roomId", room}}));
  }

  RedisServer redis;
  std::vector<Studio> studios;
};

TEST_F(SharedRooms, MembersMeetRelayAndLeaveWhereverTheyAre) {
  struct Placement {
    std::size_t a, b;
    std::string room;
  };
  // On two processes, and both on one process: a room there must still be known to the others.
  for (const auto& [pa, pb, room] : {Placement{0, 1, "ABC234"}, Placement{0, 0, "SAME2"}}) {
    SCOPED_TRACE(room);
    WsClient a(port(pa), kToken);
    auto b = std::make_unique<WsClient>(port(pb), kToken);
    meet(a, *b, room);

    // Relayed byte for byte, in order, both ways, to the other member only.
    const std::string offer =
        R"({ "type" : "offer", "roomId":")" + room + R"(", "sdp":{"type":"offer","sdp":"v=0\r\n"},"x":[1,2.50]})";
    a.send_text(offer);
    EXPECT_EQ(b->next(), offer);
    const json answer = {
        {"type", "answer"}, {"roomId", room}, {"sdp", {{"type", "answer"}, {"sdp", "v=0\r\na=x\r\n"}}}};
    b->send(answer);
    EXPECT_EQ(a.next_json(), answer);
    for (int i = 0; i < 20; ++i) a.send(ice(room, i));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(b->next_json(), ice(room, i));
    b->send(ice(room, 99));
    EXPECT_EQ(a.next_json(), ice(room, 99));
    EXPECT_EQ(a.next(200ms), std::nullopt);
    EXPECT_EQ(b->next(50ms), std::nullopt);

    // A third member, on a third process, stays out and hears nothing of the room.
    WsClient c(port(2), kToken);
    EXPECT_EQ(c.join(room), (json{{"type", "error"}, {"message", full(room)}}));
    a.send(ice(room, 7));
    EXPECT_EQ(b->next_json(), ice(room, 7));
    EXPECT_EQ(c.next(100ms), std::nullopt);
    EXPECT_EQ(room_members(room), "2");

    // The one that leaves is reported to the other; its place is free again.
    b.reset();
    EXPECT_EQ(a.next_json(3s), peer_left(room));
    EXPECT_EQ(c.join(room), joined(room, 2));
    EXPECT_EQ(a.next_json()["type"], "peer-joined");
    c.send(offer_with(room, "v=0\r\nfrom c\r\n"));
    EXPECT_EQ(a.next_json(), offer_with(room, "v=0\r\nfrom c\r\n"));
  }
  // Rooms are gone from Redis with their last members.
  EXPECT_TRUE(wait_until([&] { return key_count("nuvora:room:*") == "0"; }, 3s));
}

TEST_F(SharedRooms, OfTwoProcessesRacingForTheLastPlaceOnlyOneGetsIt) {
  constexpr int kRooms = 12;
  std::vector<std::unique_ptr<WsClient>> firsts, seconds, thirds;
  for (int r = 0; r < kRooms; ++r) {
    const std::string room = "RACE" + std::string(1, "ABCDEFGHJKLMNP"[r]);
    firsts.push_back(std::make_unique<WsClient>(port(0), kToken));
    ASSERT_EQ(firsts.back()->join(room), joined(room, 1));
    seconds.push_back(std::make_unique<WsClient>(port(1), kToken));
    thirds.push_back(std::make_unique<WsClient>(port(2), kToken));
  }
  for (int r = 0; r < kRooms; ++r) {
    const json join = {{"type", "join"}, {"roomId", "RACE" + std::string(1, "ABCDEFGHJKLMNP"[r])}};
    seconds[r]->send(join);
    thirds[r]->send(join);
  }
  for (int r = 0; r < kRooms; ++r) {
    const std::string room = "RACE" + std::string(1, "ABCDEFGHJKLMNP"[r]);
    const std::multiset<std::string> answers = {seconds[r]->next_json(3s).dump(), thirds[r]->next_json(3s).dump()};
    EXPECT_EQ(answers, (std::multiset<std::string>{joined(room, 2).dump(),
                                                   json{{"type", "error"}, {"message", full(room)}}.dump()}));
    EXPECT_EQ(firsts[r]->next_json()["type"], "peer-joined");
    EXPECT_EQ(firsts[r]->next(20ms), std::nullopt) << "told of one newcomer only";
    EXPECT_EQ(room_members(room), "2");
  }
}

TEST_F(SharedRooms, TheOtherProcessEndingOrCrashingIsReportedAsPeerLeft) {
  struct Ending {
    int signal;
    std::size_t process;
    std::string room;
    std::string leases_right_after;  // leases in Redis as soon as the process is gone
  };
  // Stopped cleanly, it takes its members out of their rooms and its lease with it; killed, its
  // lease runs out and the process still running notices.
  for (const auto& [sig, process, room, leases] : {Ending{SIGTERM, 1, "CALM", "1"}, Ending{SIGKILL, 2, "CRASH", "3"}}) {
    SCOPED_TRACE(room);
    WsClient a(port(0), kToken);
    WsClient b(port(process), kToken);
    meet(a, b, room);
    studio(process).process->signal(sig);
    EXPECT_EQ(studio(process).process->wait_exit(), sig == SIGTERM ? 0 : 128 + SIGKILL);
    EXPECT_EQ(key_count("nuvora:lease:*"), leases);
    EXPECT_EQ(a.next_json(6s), peer_left(room));
    // The member of the process that ended no longer holds a place.
    WsClient c(port(3), kToken);
    EXPECT_EQ(c.join(room), joined(room, 2));
    EXPECT_EQ(a.next_json()["type"], "peer-joined");
    c.send(ice(room, 1));
    EXPECT_EQ(a.next_json(), ice(room, 1));
  }
  // The crashed process's lease runs out: processes 0 and 3 are left.
  EXPECT_TRUE(wait_until([&] { return key_count("nuvora:lease:*") == "2"; }, 4s));
}

TEST_F(SharedRooms, AProcessThatStalledPastItsLeaseComesBackIntoItsRooms) {
  WsClient a(port(0), kToken);
  WsClient b(port(1), kToken);
  meet(a, b, "STALL");
  studio(1).process->signal(SIGSTOP);
  EXPECT_EQ(a.next_json(6s), peer_left("STALL"));
  studio(1).process->signal(SIGCONT);
  // Its member is put back and introduced again, so the one that stayed offers a fresh connection.
  EXPECT_EQ(a.next_json(6s), (json{{"type", "peer-joined"}, {"roomId", "STALL"}}));
  a.send(offer_with("STALL", "v=0\r\nfresh\r\n"));
  EXPECT_EQ(b.next_json(3s), offer_with("STALL", "v=0\r\nfresh\r\n"));
  b.send(ice("STALL", 5));
  EXPECT_EQ(a.next_json(), ice("STALL", 5));
  EXPECT_EQ(room_members("STALL"), "2");
}

TEST_F(SharedRooms, ARedisRestartIsSurvived) {
  WsClient a(port(0), kToken);
  WsClient b(port(1), kToken);
  meet(a, b, "PHNX");
  port(2);
  redis.kill();

  // Members of rooms spanning processes are told; the server goes on serving what needs no Redis.
  for (WsClient* member : {&a, &b}) {
    const auto told = member->next_json(3s);
    EXPECT_EQ(told["type"], "error");
    EXPECT_NE(told.value("message", "").find("lost its connection to Redis"), std::string::npos) << told;
  }
  EXPECT_EQ(http_call(port(0), {"GET", "/health", {}, ""}).status, 200u);
  const auto token = http_call(port(0), {"GET", "/api/session", {}, ""}).json()["accessToken"].get<std::string>();
  EXPECT_EQ(post_json(port(0), "/api/voices/preview", {{"text", "Still here"}}, "Bearer " + token).status, 200u);
  WsClient late(port(0), kToken);
  EXPECT_EQ(late.join("LATE")["type"], "error");

  // Redis comes back empty; the servers reconnect by themselves and put their rooms back.
  ASSERT_TRUE(redis.start());
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(studio(i).process->wait_for(std::regex("reconnected to Redis"), 10s)) << studio(i).process->output();
  EXPECT_TRUE(wait_until([&] { return room_members("PHNX") == "2"; }, 3s));
  a.send(offer_with("PHNX", "v=0\r\nagain\r\n"));
  EXPECT_EQ(b.next_json(3s), offer_with("PHNX", "v=0\r\nagain\r\n"));
  b.send(ice("PHNX", 3));
  EXPECT_EQ(a.next_json(), ice("PHNX", 3));
  WsClient c(port(2), kToken);
  EXPECT_EQ(c.join("PHNX")["message"], full("PHNX"));
  EXPECT_EQ(late.join("LATE"), joined("LATE", 1));
  // Nobody was told the other had left: the lease check waited for the other process to return.
  EXPECT_EQ(a.next(1500ms), std::nullopt);
  EXPECT_EQ(b.next(50ms), std::nullopt);
}

TEST(SharedRoomsStart, AnUnreachableRedisIsAClearErrorAtStart) {
  // A port nothing listens on: a Redis that is not running.
  const auto closed = RedisServer::free_port();
  Process server({"--port", "0", "--redis", "redis://127.0.0.1:" + std::to_string(closed) + "/2"});
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_TRUE(server.wait_for(
      std::regex("cannot reach Redis at 127\\.0\\.0\\.1:" + std::to_string(closed) + "/2: Connection refused")))
      << server.output();
  EXPECT_EQ(server.output().find("listening"), std::string::npos);
}

TEST(SharedRoomsStart, AWrongRedisPasswordIsAClearErrorAndTheRightOneFromTheEnvironmentWorks) {
  RedisServer redis("c0rrect-horse");
  const std::string url = "redis://127.0.0.1:" + std::to_string(redis.port());
  Process wrong({"--port", "0", "--redis", "redis://:battery@127.0.0.1:" + std::to_string(redis.port())});
  EXPECT_EQ(wrong.wait_exit(), 1);
  EXPECT_TRUE(wrong.wait_for(std::regex("Redis at 127\\.0\\.0\\.1:\\d+/0 refused the password")));
  EXPECT_EQ(wrong.output().find("battery"), std::string::npos) << "the password is never shown";

  setenv("NUVORA_REDIS_PASSWORD", "c0rrect-horse", 1);
  Process right({"--port", "0", "--quiet", "--redis", url});
  unsetenv("NUVORA_REDIS_PASSWORD");
  EXPECT_TRUE(right.wait_for(std::regex("sharing rooms through Redis"))) << right.output();
  EXPECT_EQ(right.output().find("c0rrect-horse"), std::string::npos);
}

}  // namespace
}  // namespace nuvora::test
