/*
 * Pairs the members of a room within one process. join and leave change a room's two slots under
 * the registry mutex and then the room's own, in that order, and deliver their messages after both
 * are released. relay goes through peer_of and takes the room's mutex alone. Slots hold members
 * weakly, so a destroyed member stops being reachable even before its slot is cleared.
 */
#include "signalling/rooms.h"

#include "signalling/signal_protocol.h"

namespace nuvora {
std::shared_ptr<RoomMember> Room::peer_of(const RoomMember* member) const {
  std::lock_guard lock(mutex_);
  const Slot* other = nullptr;
  bool inside = false;
  for (const auto& slot : slots_) {
    if (slot.id == member)
      inside = true;
    else if (slot.id != nullptr)
      other = &slot;
  }
  return inside && other != nullptr ? other->member.lock() : nullptr;
}

JoinOutcome RoomRegistry::join(const std::shared_ptr<RoomMember>& member, const std::string& code) {
  std::shared_ptr<Room> room;
  std::shared_ptr<RoomMember> other;
  int count = 0;
  {
    std::lock_guard lock(mutex_);
    auto& entry = rooms_[code];
    if (!entry) entry = std::make_shared<Room>(code);
    room = entry;
    std::lock_guard room_lock(room->mutex_);
    Room::Slot* free_slot = nullptr;
    for (auto& slot : room->slots_) {
      if (slot.id == member.get()) free_slot = &slot;  // joining again: keep the place
    }
    // Runs after the search for the member's own slot: in a single pass, a member rejoining from
    // the second slot could take an empty first one and hold both.
    for (auto& slot : room->slots_) {
      if (slot.id != nullptr && slot.member.expired()) slot = {};  // a member that vanished without leaving
      if (slot.id == nullptr && free_slot == nullptr) free_slot = &slot;
    }
    if (free_slot == nullptr) {
      room = nullptr;
    } else {
      // Read before the slot is overwritten. On a repeated join `other` stays empty, so the peer
      // is not told "peer-joined" twice.
      const bool fresh = free_slot->id != member.get();
      *free_slot = {member.get(), member};
      for (auto& slot : room->slots_) {
        if (slot.id == nullptr) continue;
        ++count;
        if (slot.id != member.get() && fresh) other = slot.member.lock();
      }
    }
  }
  if (!room) {
    member->deliver(error_message("Room " + code + " is full: it holds two members"));
    return {};
  }
  member->deliver(joined_message(code, count));
  if (other) other->deliver(peer_joined_message(code));
  return {room, count};
}

void RoomRegistry::leave(const std::shared_ptr<Room>& room, const RoomMember* member) {
  if (!room) return;
  std::shared_ptr<RoomMember> remaining;
  {
    std::lock_guard lock(mutex_);
    std::lock_guard room_lock(room->mutex_);
    bool was_member = false;
    bool empty = true;
    for (auto& slot : room->slots_) {
      if (slot.id == member) {
        slot = {};
        was_member = true;
      } else if (slot.id != nullptr) {
        empty = false;
        remaining = slot.member.lock();
      }
    }
    if (!was_member) return;
    if (empty) {
      const auto it = rooms_.find(room->code());
      // The comparison keeps a different room registered under the same code from being erased
      // through an old pointer.
      if (it != rooms_.end() && it->second == room) rooms_.erase(it);
    }
  }
  if (remaining && notifying_) remaining->deliver(peer_left_message(room->code()));
}

bool RoomRegistry::relay(const Room& room, const RoomMember* from, std::string_view text) {
  auto peer = room.peer_of(from);
  // Null when the sender is alone or not in the room, and also when the peer object has been
  // destroyed without leaving.
  if (!peer) return false;
  peer->deliver(text);
  return true;
}

std::size_t RoomRegistry::room_count() const {
  std::lock_guard lock(mutex_);
  return rooms_.size();
}

std::size_t RoomRegistry::member_count() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [code, room] : rooms_) {
    std::lock_guard room_lock(room->mutex_);
    for (const auto& slot : room->slots_) count += slot.id != nullptr;
  }
  return count;
}

}  // namespace nuvora
