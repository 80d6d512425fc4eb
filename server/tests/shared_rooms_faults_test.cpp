// Shared rooms through a Redis that misbehaves without going away: one that stands still for a
// while (DEBUG SLEEP), one cut off from a process by a network that drops its packets silently,
// and one that hands a process a note no member may receive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <future>
#include <sstream>
#include <thread>

#include "support/clients.h"
#include "support/redis_server.h"
#include "support/studio_process.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

json joined(const std::string& room, int count) { return {{"type", "joined"}, {"roomId", room}, {"peerCount", count}}; }
json peer_event(const char* type, const std::string& room) { return {{"type", type}, {"roomId", room}}; }
json ice(const std::string& room, int n) {
  return {{"type", "ice"}, {"roomId", room}, {"candidate", {{"candidate", "candidate:" + std::to_string(n)}}}};
}

void meet(WsClient& a, WsClient& b, const std::string& room) {
  ASSERT_EQ(a.join(room), joined(room, 1));
  ASSERT_EQ(b.join(room), joined(room, 2));
  ASSERT_EQ(a.next_json(), peer_event("peer-joined", room));
}

// Both members still reach each other, in both directions.
void still_paired(WsClient& a, WsClient& b, const std::string& room, int n) {
  a.send(ice(room, n));
  EXPECT_EQ(b.next_json(3s), ice(room, n));
  b.send(ice(room, n + 1));
  EXPECT_EQ(a.next_json(3s), ice(room, n + 1));
}

TEST(SharedRoomsFaults, ARedisStallLetsNoThirdMemberInAndAnnouncesNoDeparture) {
  RedisServer redis;
  auto one = start_studio(redis.url());
  auto two = start_studio(redis.url());
  WsClient a(one.port, kToken);
  WsClient b(two.port, kToken);
  meet(a, b, "Q");
  // Longer than a lease, so every lease runs out while Redis sleeps; shorter than the time after
  // which a Redis that does not answer counts as lost.
  auto stall = std::async(std::launch::async, [&] { return redis.call({"DEBUG", "SLEEP", "2.5"}); });
  std::this_thread::sleep_for(500ms);  // the stall has begun
  {
    // A third member asks for the room while Redis sleeps and gives up before it wakes.
    WsClient c(two.port, kToken);
    c.send({{"type", "join"}, {"roomId", "Q"}});
    std::this_thread::sleep_for(1s);
  }
  ASSERT_EQ(stall.get(), "OK");
  // Neither member hears of a departure, an arrival or a full room: nothing happened to them.
  EXPECT_EQ(a.next(3s), std::nullopt);
  EXPECT_EQ(b.next(100ms), std::nullopt);
  EXPECT_EQ(redis.call({"HLEN", "nuvora:room:Q"}), "2");
  still_paired(a, b, "Q", 1);
}

// The test thread's own network namespace, with only loopback, for as long as it lives: the
// packet filter it sets up touches nothing outside.
class OwnNetwork {
 public:
  OwnNetwork() {
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ok_ = original_ >= 0 && unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
  }
  ~OwnNetwork() {
    if (original_ >= 0) {
      if (setns(original_, CLONE_NEWNET) != 0) std::abort();  // the rest of the run must not stay here
      close(original_);
    }
  }
  bool ok() const { return ok_; }

 private:
  int original_ = -1;
  bool ok_ = false;
};

TEST(SharedRoomsFaults, AProcessSilentlyCutOffFromRedisNoticesAndDeliversNothingLate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and nftables";
  OwnNetwork network;
  ASSERT_TRUE(network.ok()) << "cannot make a network namespace";
  // Process one reaches Redis at 127.0.0.2, process two at 127.0.0.1: the filter cuts only one.
  RedisServer redis("", "127.0.0.1 127.0.0.2");
  const std::string port = std::to_string(redis.port());
  auto one = start_studio("redis://127.0.0.2:" + port);
  auto two = start_studio(redis.url());
  WsClient a(one.port, kToken);
  WsClient b(two.port, kToken);
  meet(a, b, "CUT");

  // Dropped both ways, with no reset: the connections stay established and hear nothing.
  const std::string cut =
      "nft add table inet nuvora_cut && "
      "nft add chain inet nuvora_cut out '{ type filter hook output priority 0; }' && "
      "nft add rule inet nuvora_cut out ip daddr 127.0.0.2 tcp dport " +
      port +
      " drop && "
      "nft add rule inet nuvora_cut out ip saddr 127.0.0.2 tcp sport " +
      port + " drop";
  ASSERT_EQ(std::system(cut.c_str()), 0) << "nftables is missing (scripts/packages.txt)";
  a.send(ice("CUT", 7));  // held in the cut connection: it must never arrive late
  WsClient c(one.port, kToken);
  const auto asked = std::chrono::steady_clock::now();
  c.send({{"type", "join"}, {"roomId", "ELSE"}});
  const auto refused = c.next_json(8s);
  EXPECT_EQ(refused["type"], "error") << refused;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 7s) << "a join is answered within a few seconds";
  const auto told = a.next_json(8s);
  EXPECT_EQ(told["type"], "error");
  EXPECT_NE(told.value("message", "").find("interrupted"), std::string::npos) << told;
  // The other process finds the cut one's lease gone, as after a crash.
  EXPECT_EQ(b.next_json(8s), peer_event("peer-left", "CUT"));

  ASSERT_EQ(std::system("nft delete table inet nuvora_cut"), 0);
  EXPECT_TRUE(one.process->wait_for(std::regex("reconnected to Redis"), 15s)) << one.process->output();
  EXPECT_EQ(b.next_json(8s), peer_event("peer-joined", "CUT"));
  // What went into the cut connection is gone, not delivered now: the next frame is a fresh one.
  still_paired(a, b, "CUT", 20);
  EXPECT_EQ(c.join("ELSE"), joined("ELSE", 1));
}

TEST(SharedRoomsFaults, ANoteThatIsNotUtf8IsNeverRelayedAsText) {
  RedisServer redis;
  auto one = start_studio(redis.url());
  auto two = start_studio(redis.url());
  WsClient a(one.port, kToken);
  WsClient b(two.port, kToken);
  meet(a, b, "UTF");
  // "id proc id proc": each member gets a relay note from the other with bytes no text may hold.
  const std::string entries =
      redis.call({"EVAL", "return table.concat(redis.call('HGETALL', KEYS[1]), ' ')", "1", "nuvora:room:UTF"});
  std::istringstream in(entries);
  std::string id_1, proc_1, id_2, proc_2;
  in >> id_1 >> proc_1 >> id_2 >> proc_2;
  ASSERT_FALSE(proc_2.empty()) << entries;
  const std::string body = "{\"type\":\"ice\",\"x\":\"\xff\xfe\"}";
  const auto note = [&](const std::string& to, const std::string& from) {
    return "m" + to + " " + from + " " + std::to_string(body.size()) + "\n" + body;
  };
  EXPECT_EQ(redis.call({"PUBLISH", "nuvora:0:to:" + proc_1, note(id_1, id_2)}), "1");
  EXPECT_EQ(redis.call({"PUBLISH", "nuvora:0:to:" + proc_2, note(id_2, id_1)}), "1");
  // Neither socket got it (it would have failed them); both go on.
  still_paired(a, b, "UTF", 1);
}

}  // namespace
}  // namespace nuvora::test
