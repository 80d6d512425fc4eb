#pragma once
// Signalling rooms: at most two members each, made by the first join, gone with the last member.
// Members are reached only through RoomMember::deliver, so the rules here run without sockets.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nuvora {

class Room;

class RoomMember {
 public:
  virtual ~RoomMember() = default;
  // Queues one text frame for the member; may be called from any thread.
  virtual void deliver(std::string_view text) = 0;
  // Rooms shared through Redis answer a join later, from their own thread: the member is now in
  // `room` for the join it numbered `serial`. Its "joined" follows through deliver().
  virtual void entered(std::shared_ptr<Room> /*room*/, unsigned /*serial*/) {}
};

class Room {
 public:
  explicit Room(std::string code) : code_(std::move(code)) {}
  const std::string& code() const { return code_; }
  // The other member of the room, or null (also when `member` is not in it).
  std::shared_ptr<RoomMember> peer_of(const RoomMember* member) const;

 private:
  friend class RoomRegistry;
  friend class SharedRooms;
  struct Slot {
    const RoomMember* id = nullptr;
    std::weak_ptr<RoomMember> member;
  };
  std::string code_;
  mutable std::mutex mutex_;
  std::array<Slot, 2> slots_;
};

struct JoinOutcome {
  std::shared_ptr<Room> room;  // null when the room was full
  int peer_count = 0;
};

class RoomRegistry {
 public:
  static constexpr int kRoomSize = 2;

  // Puts the member in the room of `code`, tells it "joined" (with the member count) and tells the
  // member already there "peer-joined". A full room answers "error" and leaves the member out.
  JoinOutcome join(const std::shared_ptr<RoomMember>& member, const std::string& code);
  // Takes the member out, tells the one left "peer-left" and drops an empty room.
  void leave(const std::shared_ptr<Room>& room, const RoomMember* member);
  // Hands a frame to the other member; false when the sender is alone.
  static bool relay(const Room& room, const RoomMember* from, std::string_view text);

  std::size_t room_count() const;
  std::size_t member_count() const;
  // From now on leaving tells nobody (the server is going down).
  void stop_notifying() { notifying_ = false; }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
  std::atomic<bool> notifying_{true};
};

}  // namespace nuvora
