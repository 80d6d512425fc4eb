#pragma once
// The output page's viewers and the studio that feeds them, beside the rooms of two. The studio's
// signalling socket says "broadcast" while it is live; every viewer (a socket admitted with the
// watch key) is announced to it as "viewer-joined" with its own id, and the studio offers to each
// viewer apart, so viewers come and go without touching each other or the studio's peer room.
// Offers and ice from the studio name their viewer; answers and ice from a viewer reach the studio
// with the viewer's id added. Members are reached only through RoomMember::deliver.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "signalling/rooms.h"

namespace nuvora {

class OutputChannel {
 public:
  // What a message on the signalling socket means here; `none` for the rooms' own messages.
  enum class Kind { none, broadcast, broadcast_end, watch, to_viewer, from_viewer };
  static Kind classify(std::string_view text, bool watcher);

  // The studio is live (again): it replaces an earlier studio and hears of every viewer.
  void broadcast(const std::shared_ptr<RoomMember>& studio);
  // The studio is no longer live: every viewer hears "off-air".
  void broadcast_end(const RoomMember* studio);
  // A viewer joins: it hears whether the studio is live, the studio hears of it.
  void watch(const std::shared_ptr<RoomMember>& viewer);
  // Passes a message on; an error text for the sender when it cannot be, else empty.
  std::string to_viewer(const RoomMember* studio, std::string_view text);
  std::string from_viewer(const RoomMember* viewer, std::string_view text);
  // A socket goes: as studio, viewers hear "off-air"; as viewer, the studio hears "viewer-left".
  void leave(const RoomMember* member);
  // The watch key is revoked: every viewer hears "revoked" and is let go.
  void revoke_all();

  std::size_t viewer_count() const;

 private:
  struct Viewer {
    std::string id;
    std::weak_ptr<RoomMember> member;
  };
  using Mail = std::vector<std::pair<std::weak_ptr<RoomMember>, std::string>>;
  void end_broadcast_locked(Mail& mail);

  mutable std::mutex mutex_;
  const RoomMember* studio_id_ = nullptr;
  std::weak_ptr<RoomMember> studio_;
  std::map<const RoomMember*, Viewer> viewers_;
  unsigned next_id_ = 0;
};

}  // namespace nuvora
