#pragma once
// Rooms shared by several server processes through Redis (--redis). Membership lives in Redis
// (see scripts.h); each process keeps a local view of the rooms its members are in, as Room
// objects, so the relay path is the single-process one: a peer on this process is reached
// directly, a peer on another process through a RemotePeer whose deliver() publishes to that
// process's channel. All Redis work runs on one thread of its own with hiredis's asynchronous API;
// the I/O threads only post to it, and what they relay to other processes in one turn of that
// thread leaves in one PUBLISH per process.
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "request_log.h"
#include "signalling/rooms.h"
#include "signalling/shared_rooms/notes.h"
#include "signalling/shared_rooms/redis_url.h"

struct redisReply;

namespace nuvora {

namespace shared {
class RedisConnection;
}

class SharedRooms {
 public:
  struct Timing {
    std::chrono::milliseconds beat{500};        // lease refresh and the check of the peers' processes
    std::chrono::milliseconds lease{2000};      // a process not heard from for this long is gone
    std::chrono::milliseconds retry{500};       // between attempts to reach Redis again
    std::chrono::milliseconds connect{3000};    // an attempt that has not connected by then fails
    std::chrono::milliseconds room_ttl{60000};  // room keys of crashed processes go away after this
    std::chrono::milliseconds answer{4000};     // Redis not answering a beat for this long counts as lost
  };

  // `log` gets one line when Redis is lost and when it is back (never a password).
  SharedRooms(RedisAddress address, Timing timing, LogSink log);
  ~SharedRooms();
  SharedRooms(const SharedRooms&) = delete;
  SharedRooms& operator=(const SharedRooms&) = delete;

  // Checks that Redis answers (throws std::runtime_error saying why not), then starts the thread.
  void start();
  // Tells Redis this process is gone and stops the thread; members should have left before.
  void stop();

  // From any thread. The answer comes later: the member's entered() with `serial`, then "joined"
  // (or an "error") through its deliver().
  void join(const std::shared_ptr<RoomMember>& member, const std::string& code, unsigned serial);
  // From any thread; also cancels a join still under way.
  void leave(const RoomMember* member);

  std::size_t room_count() const { return room_count_; }
  // From now on members are told nothing (the server is going down and its sessions with it);
  // returns once the Redis thread has taken note.
  void stop_notifying();
  // Whether rooms spanning processes work right now.
  bool connected() const { return up_flag_; }

 private:
  struct RemotePeer;
  struct Membership {
    std::string id, code;
    const RoomMember* key = nullptr;
    std::weak_ptr<RoomMember> member;
    unsigned serial = 0;
    bool joining = true, cancelled = false;
    std::string peer_id, peer_proc;  // empty: alone
    std::shared_ptr<RemotePeer> remote;
    std::shared_ptr<Room> room;
  };
  struct LocalRoom {
    std::shared_ptr<Room> room;
    int members = 0;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ById = std::unordered_map<std::string, Membership, Hash, std::equal_to<>>;

  // Everything below runs on the Redis thread.
  void connect();
  void connection_ready(unsigned generation);
  void connection_lost(unsigned generation, const std::string& why);
  void beat();
  void on_beat(redisReply* reply);
  void check_peers();
  void refresh_rooms();
  void process_gone(const std::string& proc);
  void command(const std::vector<std::string_view>& args, std::function<void(redisReply*)> on_reply = {});

  void do_join(const std::shared_ptr<RoomMember>& member, const std::string& code, unsigned serial);
  void on_joined(const std::string& id, redisReply* reply);
  void do_leave(const RoomMember* key);
  void finish_leave(Membership& m);
  void erase(const std::string& id);
  // `then` runs once Redis has answered (or at once while Redis is away).
  void remove_from_redis(const std::string& code, const std::string& id, std::function<void()> then = {});
  void restore(const std::string& id);
  void on_restored(const std::string& id, redisReply* reply);

  void link_remote(Membership& m, const std::string& peer_id, const std::string& peer_proc);
  void unlink_remote(Membership& m);
  void tell(Membership& m, std::string_view text);
  std::shared_ptr<Room> enter_room(const std::string& code);
  void exit_room(const std::string& code);
  static void place(Room& room, const RoomMember* id, const std::shared_ptr<RoomMember>& member);
  static void displace(Room& room, const RoomMember* id);

  void on_notes(std::string_view batch);
  void handle(const shared::Note& note);
  // From any thread: queues a note for another process.
  void post_note(const std::string& proc, shared::NoteKind kind, std::string_view to, std::string_view from,
                 std::string_view body);
  void send_notes();

  std::string room_key(const std::string& code) const { return prefix_ + "room:" + code; }
  // When the lease scripts last ran, by Redis's clock (see scripts.h).
  std::string clock_key_() const { return prefix_ + "clock"; }
  // Scripts not run for longer than this mean Redis stood still: two beats.
  std::chrono::milliseconds gap() const { return timing_.beat * 2; }
  std::string channel_of(const std::string& proc) const { return channel_prefix_ + proc; }
  void log(const std::string& line) const;

  RedisAddress address_;
  Timing timing_;
  LogSink log_;
  std::string proc_;  // this process's id in Redis: random, new at every start
  std::string prefix_, lease_prefix_, channel_prefix_;

  boost::asio::io_context ioc_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{ioc_.get_executor()};
  boost::asio::steady_timer beat_timer_{ioc_}, retry_timer_{ioc_}, connect_timer_{ioc_};
  std::thread thread_;

  std::shared_ptr<shared::RedisConnection> cmd_, sub_;
  unsigned generation_ = 0;
  bool cmd_ready_ = false, sub_ready_ = false;
  bool up_ = false, ever_up_ = false, stopping_ = false, said_down_ = false;
  std::chrono::steady_clock::time_point judge_after_;  // peers' leases are judged only after this
  std::chrono::steady_clock::time_point next_refresh_;
  std::deque<std::chrono::steady_clock::time_point> unanswered_;  // when the beats still unanswered left
  std::uint64_t counter_ = 0;
  ById by_id_;
  std::unordered_map<const RoomMember*, std::string> current_;
  std::unordered_map<std::string, LocalRoom> rooms_;
  std::vector<std::pair<std::string, std::string>> pending_leaves_;  // code, id: left while Redis was away
  bool told_malformed_ = false;

  std::atomic<std::size_t> room_count_{0};
  std::atomic<bool> notifying_{true};
  std::atomic<bool> up_flag_{false};

  std::mutex out_mutex_;
  std::unordered_map<std::string, std::string> outbox_, sending_;
  bool out_posted_ = false;
};

}  // namespace nuvora
