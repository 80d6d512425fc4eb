#include "signalling/rooms.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace nuvora {
namespace {

using nlohmann::json;

// A member that keeps what it was told.
struct Inbox : RoomMember {
  std::vector<std::string> frames;
  void deliver(std::string_view text) override { frames.emplace_back(text); }
  json last() const { return frames.empty() ? json() : json::parse(frames.back()); }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(json::parse(f).value("type", "(raw)"));
    return out;
  }
};

class Rooms : public ::testing::Test {
 protected:
  RoomRegistry registry;
  std::shared_ptr<Inbox> a = std::make_shared<Inbox>();
  std::shared_ptr<Inbox> b = std::make_shared<Inbox>();
  std::shared_ptr<Inbox> c = std::make_shared<Inbox>();
};

TEST_F(Rooms, TwoMembersAreToldAboutEachOther) {
  const auto first = registry.join(a, "ROOM");
  EXPECT_EQ(first.peer_count, 1);
  EXPECT_EQ(a->last(), (json{{"type", "joined"}, {"roomId", "ROOM"}, {"peerCount", 1}}));
  const auto second = registry.join(b, "ROOM");
  EXPECT_EQ(second.room, first.room);
  EXPECT_EQ(b->last()["peerCount"], 2);
  EXPECT_EQ(a->types(), (std::vector<std::string>{"joined", "peer-joined"}));
  EXPECT_EQ(registry.room_count(), 1u);
  EXPECT_EQ(registry.member_count(), 2u);
}

TEST_F(Rooms, AThirdMemberIsRefusedAndStaysOut) {
  registry.join(a, "ROOM");
  registry.join(b, "ROOM");
  const auto third = registry.join(c, "ROOM");
  EXPECT_EQ(third.room, nullptr);
  EXPECT_EQ(c->last()["type"], "error");
  EXPECT_NE(c->last()["message"].get<std::string>().find("full"), std::string::npos);
  EXPECT_EQ(a->types(), (std::vector<std::string>{"joined", "peer-joined"}));  // nobody told about the third
  EXPECT_EQ(registry.member_count(), 2u);
}

TEST_F(Rooms, RelayReachesOnlyTheOtherMember) {
  const auto room = registry.join(a, "ROOM").room;
  EXPECT_FALSE(RoomRegistry::relay(*room, a.get(), "{\"alone\":1}"));
  registry.join(b, "ROOM");
  const auto before_a = a->frames.size();
  EXPECT_TRUE(RoomRegistry::relay(*room, a.get(), "{\"to\":\"b\"}"));
  EXPECT_TRUE(RoomRegistry::relay(*room, b.get(), "{\"to\":\"a\"}"));
  EXPECT_EQ(b->frames.back(), "{\"to\":\"b\"}");
  EXPECT_EQ(a->frames.size(), before_a + 1);
  EXPECT_EQ(a->frames.back(), "{\"to\":\"a\"}");
}

TEST_F(Rooms, LeavingTellsTheOtherAndTheLastOneTakesTheRoomAway) {
  const auto room = registry.join(a, "ROOM").room;
  registry.join(b, "ROOM");
  registry.leave(room, a.get());
  EXPECT_EQ(b->last(), (json{{"type", "peer-left"}, {"roomId", "ROOM"}}));
  EXPECT_EQ(registry.room_count(), 1u);
  // The freed place can be taken again.
  EXPECT_EQ(registry.join(c, "ROOM").peer_count, 2);
  registry.leave(room, b.get());
  registry.leave(room, c.get());
  EXPECT_EQ(registry.room_count(), 0u);
  // Leaving twice or leaving a room one never joined changes nothing and tells nobody.
  const auto told = b->frames.size();
  registry.leave(room, b.get());
  EXPECT_EQ(b->frames.size(), told);
}

TEST_F(Rooms, JoiningAgainKeepsThePlaceWithoutAnnouncingTheMemberTwice) {
  registry.join(a, "ROOM");
  registry.join(b, "ROOM");
  const auto again = registry.join(b, "ROOM");
  EXPECT_EQ(again.peer_count, 2);
  EXPECT_EQ(a->types(), (std::vector<std::string>{"joined", "peer-joined"}));
}

TEST_F(Rooms, AMemberThatVanishedWithoutLeavingFreesItsPlace) {
  registry.join(a, "ROOM");
  {
    auto ghost = std::make_shared<Inbox>();
    registry.join(ghost, "ROOM");
  }
  EXPECT_EQ(registry.join(c, "ROOM").peer_count, 2);
}

TEST_F(Rooms, RoomsAreSeparate) {
  registry.join(a, "ONE");
  registry.join(b, "TWO");
  EXPECT_EQ(a->types(), (std::vector<std::string>{"joined"}));
  EXPECT_EQ(b->last()["peerCount"], 1);
  EXPECT_EQ(registry.room_count(), 2u);
}

TEST_F(Rooms, AfterShutdownLeavingTellsNobody) {
  const auto room = registry.join(a, "ROOM").room;
  registry.join(b, "ROOM");
  registry.stop_notifying();
  registry.leave(room, a.get());
  EXPECT_EQ(b->types(), (std::vector<std::string>{"joined"}));
}

}  // namespace
}  // namespace nuvora
