/*
 * Lets the two members of a room sit on different server processes that share one Redis. Public
 * calls are posted to ioc_, whose thread works on the memberships, local rooms and connections;
 * the outbox has a mutex because relays fill it from other threads. A join is settled by a script
 * in Redis, then mirrored in a local Room, where a RemotePeer takes the slot of a peer elsewhere
 * and turns frames into published notes. A repeating beat keeps the lease and looks for vanished
 * processes, and a reconnection restores the memberships.
 */
#include "signalling/shared_rooms/shared_rooms.h"

#include <hiredis/hiredis.h>

#include <boost/asio/post.hpp>
#include <future>
#include <random>
#include <set>
#include <stdexcept>

#include "signalling/shared_rooms/redis_connection.h"
#include "signalling/shared_rooms/scripts.h"
#include "signalling/signal_protocol.h"
#include "signalling/ws_frames.h"

namespace nuvora {

namespace net = boost::asio;
using shared::NoteKind;
using Clock = std::chrono::steady_clock;

namespace {

// Sixteen hex digits, 64 random bits. The result has no blanks or colons, so it fits into
// membership ids and the heads of notes.
std::string random_id() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id;
  for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[digit(device)];
  return id;
}

std::string text_of(const redisReply* reply) {
  if (reply == nullptr) return {};
  if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR)
    return std::string(reply->str, reply->len);
  if (reply->type == REDIS_REPLY_INTEGER) return std::to_string(reply->integer);
  return {};
}

// A missing or differently typed element reads as 0, which callers take as "no".
long long integer_of(const redisReply* reply) {
  return reply != nullptr && reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0;
}

std::string ms(std::chrono::milliseconds value) { return std::to_string(value.count()); }

// The one-off synchronous check at start: connects, authenticates, selects the database, pings.
void check_reachable(const RedisAddress& address) {
  const timeval limit{2, 0};
  redisContext* c = redisConnectWithTimeout(address.host.c_str(), address.port, limit);
  const std::string where = "Redis at " + address.describe();
  if (c == nullptr) throw std::runtime_error("cannot reach " + where + ": out of memory");
  // Frees the context on every way out, including the exceptions thrown by `run`.
  std::unique_ptr<redisContext, void (*)(redisContext*)> owned(c, redisFree);
  if (c->err != 0) throw std::runtime_error("cannot reach " + where + ": " + c->errstr);
  const auto run = [&](const std::vector<std::string>& args, const char* what) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    auto* reply =
        static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (reply == nullptr) throw std::runtime_error("cannot reach " + where + ": " + c->errstr);
    const std::string error = reply->type == REDIS_REPLY_ERROR ? std::string(reply->str, reply->len) : "";
    freeReplyObject(reply);
    if (!error.empty()) throw std::runtime_error(where + " refused " + what + ": " + error);
  };
  if (!address.password.empty()) {
    if (address.user.empty())
      run({"AUTH", address.password}, "the password");
    else
      run({"AUTH", address.user, address.password}, "the user name and password");
  }
  run({"SELECT", std::to_string(address.db)}, "the database number");
  run({"PING"}, "PING");
}

}  // namespace

// The other member of a room, on another process: what the local members relay to it is published
// to that process.
struct SharedRooms::RemotePeer : RoomMember {
  RemotePeer(SharedRooms& rooms, std::string proc, std::string id, std::string from)
      : rooms(rooms), proc(std::move(proc)), id(std::move(id)), from(std::move(from)) {}
  // Runs on whichever thread relays the frame. `from` is the local member's own id, which the
  // receiving process compares with the peer it knows.
  void deliver(std::string_view text) override { rooms.post_note(proc, NoteKind::relay, id, from, text); }
  SharedRooms& rooms;
  const std::string proc, id, from;
};

SharedRooms::SharedRooms(RedisAddress address, Timing timing, LogSink log)
    : address_(std::move(address)), timing_(timing), log_(std::move(log)), proc_(random_id()) {
  prefix_ = "nuvora:";
  lease_prefix_ = prefix_ + "lease:";
  // Channels are not per database; the number keeps deployments on different databases apart.
  channel_prefix_ = "nuvora:" + std::to_string(address_.db) + ":to:";
}

SharedRooms::~SharedRooms() { stop(); }

void SharedRooms::start() {
  // Throws before the thread exists, so a wrong address or password ends the start instead of
  // leading to endless retries.
  check_reachable(address_);
  thread_ = std::thread([this] { ioc_.run(); });
  net::post(ioc_, [this] { connect(); });
}

void SharedRooms::stop() {
  // A second call, or one without a start, ends here.
  if (!thread_.joinable()) return;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  net::post(ioc_, [this, done] {
    // From here on no beat, reconnection or new join starts, but commands still go out while the
    // connection is up.
    stopping_ = true;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    // The leaves of the members that just closed and their notes go out first; then the lease.
    auto drain = std::make_shared<std::function<void()>>();
    *drain = [this, done, deadline, drain] {
      // Repeated in each round, because the reply to a leave can itself produce notes for other
      // processes. Rounds are 5 ms apart and end when no reply is awaited or the second is over.
      send_notes();
      const bool busy = cmd_ && up_ && cmd_->pending() > 0;
      if (busy && Clock::now() < deadline) {
        auto timer = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(5));
        timer->async_wait([drain, timer](boost::system::error_code) { (*drain)(); });
        return;
      }
      // `drain` holds a reference to itself so that it can run again, and clearing it breaks that
      // cycle. This destroys the lambda that may be calling, so `finish` has captures of its own.
      auto finish = [this, done, drain] {
        *drain = nullptr;
        beat_timer_.cancel();
        retry_timer_.cancel();
        connect_timer_.cancel();
        // Callbacks still to come from these connections carry the old number and are ignored.
        ++generation_;
        if (cmd_) cmd_->close();
        if (sub_) sub_->close();
        cmd_.reset();
        sub_.reset();
        up_ = false;
        up_flag_ = false;
        done->set_value();
      };
      if (cmd_ && up_) {
        // Deleting the lease lets other processes notice at their next check instead of waiting
        // for it to expire. A lost connection answers with null, so `finish` runs then too.
        cmd_->command({"DEL", lease_prefix_ + proc_}, [finish](redisReply*) { finish(); });
      } else {
        finish();
      }
    };
    (*drain)();
  });
  // Once settled, the thread ends when what is still queued (the connections' last references) has run.
  const bool settled = finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  guard_.reset();
  // Not settled in two seconds: the loop is stopped, abandoning its queue, so that the join below
  // does not wait for it to empty.
  if (!settled) ioc_.stop();
  thread_.join();
}

void SharedRooms::stop_notifying() {
  notifying_ = false;
  if (!thread_.joinable()) return;
  // An empty handler passing through the queue shows that whatever the Redis thread was doing when
  // the flag changed is finished. Called on that thread itself, this would only wait out the
  // second.
  auto passed = std::make_shared<std::promise<void>>();
  auto future = passed->get_future();
  net::post(ioc_, [passed] { passed->set_value(); });
  future.wait_for(std::chrono::seconds(1));
}

void SharedRooms::log(const std::string& line) const {
  if (log_) log_(line);
}

// --- Connection --------------------------------------------------------------------------------------

void SharedRooms::connect() {
  if (stopping_) return;
  // Numbers this attempt. Callbacks compare the number they captured and drop out if a newer
  // attempt, a loss or a stop has come since.
  const unsigned generation = ++generation_;
  unanswered_.clear();
  cmd_ready_ = sub_ready_ = false;
  // Two connections are needed because one that has subscribed can no longer carry ordinary
  // commands. The subscriber counts as ready only when SUBSCRIBE is confirmed, so no join goes out
  // before this process can receive notes about it.
  auto events = [this, generation](bool subscriber) {
    shared::RedisConnection::Events e;
    e.ready = [this, generation, subscriber] {
      if (generation != generation_) return;
      if (!subscriber) {
        cmd_ready_ = true;
        return connection_ready(generation);
      }
      sub_->subscribe(
          channel_of(proc_), [this](std::string_view batch) { on_notes(batch); },
          [this, generation] {
            if (generation != generation_) return;
            sub_ready_ = true;
            connection_ready(generation);
          });
    };
    e.lost = [this, generation](const std::string& why) { connection_lost(generation, why); };
    return e;
  };
  std::string why;
  cmd_ = shared::RedisConnection::open(ioc_, address_, events(false), why);
  if (cmd_) sub_ = shared::RedisConnection::open(ioc_, address_, events(true), why);
  // If only one could be opened, connection_lost closes it and schedules the retry.
  if (!cmd_ || !sub_) return connection_lost(generation, why);
  connect_timer_.expires_after(timing_.connect);
  connect_timer_.async_wait([this, generation](boost::system::error_code ec) {
    if (!ec && generation == generation_ && !up_) connection_lost(generation, "timed out");
  });
}

void SharedRooms::connection_ready(unsigned generation) {
  // Called by both connections; whichever is ready last gets past this test.
  if (generation != generation_ || !cmd_ready_ || !sub_ready_ || up_) return;
  connect_timer_.cancel();
  up_ = true;
  up_flag_ = true;
  said_down_ = false;
  const bool again = std::exchange(ever_up_, true);
  // Other processes that lost Redis too get one lease time to come back before they count as gone.
  judge_after_ = Clock::now() + timing_.lease;
  // A sixth of the expiry leaves room for missed refreshes: an expiry of 60 s would be renewed
  // every 10 s.
  next_refresh_ = Clock::now() + timing_.room_ttl / 6;
  // Redis runs these commands in the order given here. The lease comes first, since other
  // processes judge the members by it, and owed leaves go before the restores, so that their
  // places are free by then.
  command({"SET", lease_prefix_ + proc_, "1", "PX", ms(timing_.lease)});
  log(std::string("nuvora-server: ") + (again ? "reconnected to" : "sharing rooms through") + " Redis at " +
      address_.describe());
  // The list is emptied before the loop because remove_from_redis may add to it again. Membership
  // ids are not reused, so a late leave cannot remove the same member's newer join.
  for (const auto& [code, id] : std::exchange(pending_leaves_, {})) remove_from_redis(code, id);
  if (again) {
    std::vector<std::string> ids;
    for (const auto& [id, m] : by_id_) {
      if (!m.joining) ids.push_back(id);
    }
    for (const auto& id : ids) restore(id);
  }
  beat_timer_.cancel();
  beat();
}

void SharedRooms::connection_lost(unsigned generation, const std::string& why) {
  if (generation != generation_ || stopping_) return;
  // The new number makes a report from the other connection fall through the test above, so one
  // outage is handled once. With up_ already false, reply handlers that run during the closing put
  // their leaves into pending_leaves_.
  ++generation_;
  const bool was_up = std::exchange(up_, false);
  up_flag_ = false;
  connect_timer_.cancel();
  beat_timer_.cancel();
  unanswered_.clear();
  // Closing fails the replies still awaited (joins under way answer their members). It resets the
  // connections, so that nothing this side still had queued reaches Redis late.
  auto cmd = std::move(cmd_);
  auto sub = std::move(sub_);
  if (cmd) cmd->close(/*discard=*/true);
  if (sub) sub->close(/*discard=*/true);
  if (was_up) {
    log("nuvora-server: lost the connection to Redis at " + address_.describe() + " (" + why + "); reconnecting");
    // Only members whose peer is on another process are told. Two members on this process go on
    // relaying through their local Room.
    for (auto& [id, m] : by_id_) {
      if (!m.joining && !m.peer_id.empty() && m.peer_proc != proc_)
        tell(m, error_message("Room " + m.code +
                              " is interrupted: this server lost its connection to Redis and is reconnecting"));
    }
  } else if (!std::exchange(said_down_, true)) {
    // Logged once until a connection succeeds; the retries after that are silent.
    log("nuvora-server: cannot reach Redis at " + address_.describe() + " (" + why + "); retrying");
  }
  retry_timer_.expires_after(timing_.retry);
  retry_timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) connect();
  });
}

void SharedRooms::command(const std::vector<std::string_view>& args, std::function<void(redisReply*)> on_reply) {
  // While Redis is away the handler runs with null before this call returns, so callers must have
  // their own state in order first.
  if (!up_ || !cmd_) {
    if (on_reply) on_reply(nullptr);
    return;
  }
  cmd_->command(args, std::move(on_reply));
}

void SharedRooms::beat() {
  if (!up_ || stopping_) return;
  // A Redis that has stopped answering (a network cut that resets nothing, a stall) counts as lost:
  // the members are told and joins answered, rather than left waiting on it.
  if (!unanswered_.empty() && Clock::now() - unanswered_.front() > timing_.answer)
    return connection_lost(generation_, "no answer for " + ms(timing_.answer) + " ms");
  unanswered_.push_back(Clock::now());
  const std::string lease_key = lease_prefix_ + proc_;
  const std::string clock_key = clock_key_();
  command({"EVAL", shared::kBeatScript, "2", lease_key, clock_key, ms(timing_.lease), ms(gap())},
          [this, generation = generation_](redisReply* reply) {
            // Replies come in the order sent, so the front belongs to this beat. After a loss the
            // queue has been cleared, and a null reply from the old connection must not remove an
            // entry of the new one.
            if (generation == generation_ && !unanswered_.empty()) unanswered_.pop_front();
            on_beat(reply);
          });
  if (Clock::now() >= judge_after_) check_peers();
  if (Clock::now() >= next_refresh_) refresh_rooms();
  beat_timer_.expires_after(timing_.beat);
  beat_timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) beat();
  });
}

void SharedRooms::on_beat(redisReply* reply) {
  // The lease had run out while Redis went on judging leases (this process stalled past it): the
  // other processes have counted its members gone, so they are put back and introduced again.
  if (reply == nullptr || reply->type != REDIS_REPLY_ARRAY || reply->elements < 2) return;
  const bool had_lease = integer_of(reply->element[0]) == 1;
  const bool judged = integer_of(reply->element[1]) == 1;
  // Without `judged`, Redis itself had paused and nobody was counted gone. Before judge_after_,
  // connection_ready or an earlier beat has already asked for the restores.
  if (had_lease || !judged || Clock::now() < judge_after_) return;
  log("nuvora-server: its lease in Redis had run out; putting its members back in their rooms");
  // Also keeps the next beats from restoring everything again.
  judge_after_ = Clock::now() + timing_.lease;
  std::vector<std::string> ids;
  for (const auto& [id, m] : by_id_) {
    if (!m.joining) ids.push_back(id);
  }
  for (const auto& id : ids) restore(id);
}

// A process whose lease has run out crashed (or lost Redis for too long): its members are gone.
void SharedRooms::check_peers() {
  // A set, so a process that shares many rooms with this one is asked about once.
  std::set<std::string> procs;
  for (const auto& [id, m] : by_id_) {
    if (!m.joining && !m.peer_proc.empty() && m.peer_proc != proc_) procs.insert(m.peer_proc);
  }
  if (procs.empty()) return;
  // The clock comes first because the script reads KEYS[1] as such. With two processes the count
  // is 3, KEYS[2] and KEYS[3] are their leases, and the answers come back as elements 0 and 1, in
  // the order of `procs`.
  std::vector<std::string> keys{clock_key_()};
  for (const auto& p : procs) keys.push_back(lease_prefix_ + p);
  const std::string count = std::to_string(keys.size()), gap_ms = ms(gap()), lease_ms = ms(timing_.lease);
  std::vector<std::string_view> args{"EVAL", shared::kPeersScript, count};
  // These are views into `keys`, which must not change until the command has been given.
  args.insert(args.end(), keys.begin(), keys.end());
  args.push_back(gap_ms);
  args.push_back(lease_ms);
  command(args, [this, procs = std::vector<std::string>(procs.begin(), procs.end())](redisReply* reply) {
    // An error or a reply of the wrong length tells nothing about the processes, so nobody is
    // removed on its account.
    if (reply == nullptr || reply->type != REDIS_REPLY_ARRAY || reply->elements != procs.size()) return;
    for (std::size_t i = 0; i < procs.size(); ++i) {
      if (integer_of(reply->element[i]) == 0) process_gone(procs[i]);
    }
  });
}

void SharedRooms::process_gone(const std::string& proc) {
  for (auto& [id, m] : by_id_) {
    if (m.joining || m.peer_proc != proc) continue;
    // The crashed process cannot take its member out of Redis, so this one does. It comes before
    // unlink_remote, which clears the peer id needed here.
    remove_from_redis(m.code, m.peer_id);
    unlink_remote(m);
    if (notifying_) tell(m, peer_left_message(m.code));
  }
}

void SharedRooms::refresh_rooms() {
  next_refresh_ = Clock::now() + timing_.room_ttl / 6;
  std::vector<std::string> keys;
  for (const auto& [code, room] : rooms_) keys.push_back(room_key(code));
  // Bounds the work of one script run, during which Redis serves nobody else: 1200 rooms go out as
  // 500, 500 and 200.
  constexpr std::size_t kChunk = 500;
  const std::string ttl = ms(timing_.room_ttl);
  for (std::size_t at = 0; at < keys.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, keys.size() - at);
    const std::string count = std::to_string(n);
    std::vector<std::string_view> args{"EVAL", shared::kRefreshScript, count};
    args.insert(args.end(), keys.begin() + static_cast<std::ptrdiff_t>(at),
                keys.begin() + static_cast<std::ptrdiff_t>(at + n));
    args.push_back(ttl);
    command(args);
  }
}

// --- Joining and leaving -----------------------------------------------------------------------------

void SharedRooms::join(const std::shared_ptr<RoomMember>& member, const std::string& code, unsigned serial) {
  // The captured pointer keeps the member alive until do_join has run; the membership then holds
  // it weakly.
  net::post(ioc_, [this, member, code, serial] { do_join(member, code, serial); });
}

void SharedRooms::leave(const RoomMember* member) {
  // The pointer serves as a key and is not dereferenced, so the member may be destroyed before the
  // handler runs.
  net::post(ioc_, [this, member] { do_leave(member); });
}

void SharedRooms::do_join(const std::shared_ptr<RoomMember>& member, const std::string& code, unsigned serial) {
  if (!notifying_) return;  // the server is going down
  const RoomMember* key = member.get();
  if (const auto cur = current_.find(key); cur != current_.end()) {
    Membership& m = by_id_.at(cur->second);
    if (m.code == code) {
      // The newest serial replaces the old one, so entered() reports the join the member asked for
      // last.
      m.serial = serial;
      if (m.joining) return;  // the join under way answers this one too
      // Joining again keeps the place, as on one process.
      member->entered(m.room, serial);
      member->deliver(joined_message(code, m.peer_id.empty() ? 1 : 2));
      return;
    }
    // If the earlier join is still unanswered, its membership stays in by_id_ as cancelled until
    // the reply. One member can thus have several entries there, while current_ names just the
    // newest.
    do_leave(key);
  }
  // Tested after the old room is left, so a member that switches rooms during an outage ends up in
  // none.
  if (!up_ || stopping_) {
    member->deliver(error_message("Rooms are unavailable while this server reconnects to Redis; try again shortly"));
    return;
  }
  Membership m;
  // The process id keeps ids from different processes apart and the counter those within one: the
  // seventh join here ends in ":7".
  m.id = proc_ + ":" + std::to_string(++counter_);
  m.code = code;
  m.key = key;
  m.member = member;
  m.serial = serial;
  const std::string id = m.id;
  // Registered before the script is sent, since both its reply and a "joined" note from another
  // process look the membership up by id.
  current_[key] = id;
  by_id_.emplace(id, std::move(m));
  const std::string key_text = room_key(code);
  const std::string ttl = ms(timing_.room_ttl);
  command({"EVAL", shared::kJoinScript, "2", key_text, clock_key_(), id, proc_, lease_prefix_, ttl, ms(gap()),
           ms(timing_.lease)},
          [this, id](redisReply* reply) { on_joined(id, reply); });
}

void SharedRooms::on_joined(const std::string& id, redisReply* reply) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  Membership& m = it->second;
  // Null when the member is gone or the server is going down; a place granted in Redis is then
  // given back below.
  auto member = notifying_ ? m.member.lock() : nullptr;
  const bool answered = reply != nullptr && reply->type == REDIS_REPLY_ARRAY && reply->elements >= 1;
  if (!answered) {
    // Without an answer the place may have been taken in Redis: it is given back once Redis is back.
    if (reply == nullptr) pending_leaves_.emplace_back(m.code, m.id);
    if (member && !m.cancelled) {
      const std::string why =
          reply == nullptr ? "this server lost its connection to Redis" : "Redis refused: " + text_of(reply);
      member->deliver(error_message("Could not join room " + m.code + ": " + why));
    }
    return erase(id);
  }
  // {1, other id, other process} grants the place, with both texts empty when alone; {0} means
  // full.
  const bool placed = integer_of(reply->element[0]) == 1 && reply->elements >= 3;
  if (!placed) {
    if (member && !m.cancelled) member->deliver(error_message("Room " + m.code + " is full: it holds two members"));
    return erase(id);
  }
  // The place was taken in Redis but there is no local room yet, so only Redis has something to
  // undo.
  if (m.cancelled || !member) {
    remove_from_redis(m.code, m.id);
    return erase(id);
  }
  m.joining = false;
  const std::string other_id = text_of(reply->element[1]);
  const std::string other_proc = text_of(reply->element[2]);
  const auto local_other = other_proc == proc_ ? by_id_.find(other_id) : by_id_.end();
  if (local_other != by_id_.end() && !local_other->second.peer_id.empty() && local_other->second.peer_proc != proc_) {
    // Its peer's process is gone (the script found its lease expired) before the check noticed.
    unlink_remote(local_other->second);
    tell(local_other->second, peer_left_message(m.code));
  }
  // Done after the unlinking above: a Room has two slots, and the vanished peer's RemotePeer would
  // still occupy one, leaving place() no slot for this member.
  m.room = enter_room(m.code);
  place(*m.room, m.key, member);
  member->entered(m.room, m.serial);
  if (!other_id.empty() && other_proc == proc_) {
    const auto o = local_other;
    // The other may have left this process after the script ran. The newcomer is then told below
    // that it is alone.
    if (o != by_id_.end() && !o->second.joining && o->second.peer_id.empty()) {
      Membership& other = o->second;
      // Both members sit in the same local Room, so the link is just each other's id and no
      // RemotePeer is made.
      m.peer_id = other.id;
      m.peer_proc = proc_;
      other.peer_id = m.id;
      other.peer_proc = proc_;
      tell(m, joined_message(m.code, 2));
      tell(other, peer_joined_message(m.code));
      return;
    }
  } else if (!other_id.empty()) {
    const bool announced = m.peer_id == other_id;  // its "joined" note came before this answer
    // Needed even when the peer was announced: the note arrived before there was a room, so only
    // its ids were stored. A peer that announced itself already knows this member, hence no note
    // back.
    link_remote(m, other_id, other_proc);
    tell(m, joined_message(m.code, 2));
    if (!announced) post_note(other_proc, NoteKind::joined, other_id, m.id, proc_);
    return;
  }
  if (!m.peer_id.empty()) {
    // Alone when the script ran, and a peer has joined since: it is announced as on one process.
    const std::string peer_id = m.peer_id, peer_proc = m.peer_proc;
    // Cleared so that "joined" goes out with a count of 1 before the peer is linked. The copies
    // are needed because link_remote clears these fields before it sets them.
    m.peer_id.clear();
    m.peer_proc.clear();
    tell(m, joined_message(m.code, 1));
    link_remote(m, peer_id, peer_proc);
    tell(m, peer_joined_message(m.code));
    return;
  }
  tell(m, joined_message(m.code, 1));
}

void SharedRooms::do_leave(const RoomMember* key) {
  const auto cur = current_.find(key);
  if (cur == current_.end()) return;
  const std::string id = cur->second;
  // Removed even while the join is unanswered, so that a new join by the same member starts a
  // membership of its own.
  current_.erase(cur);
  Membership& m = by_id_.at(id);
  if (m.joining) {
    m.cancelled = true;  // settled when the join is answered
    return;
  }
  finish_leave(m);
  erase(id);
}

void SharedRooms::finish_leave(Membership& m) {
  displace(*m.room, m.key);
  std::string told;  // the member on this process left alone
  if (m.peer_proc == proc_) {
    const auto o = by_id_.find(m.peer_id);
    if (o != by_id_.end() && o->second.peer_id == m.id) {
      // Cleared at once, so the member left behind can be paired with a newcomer before Redis has
      // answered.
      o->second.peer_id.clear();
      o->second.peer_proc.clear();
      told = o->first;
    }
  } else {
    unlink_remote(m);
  }
  m.room.reset();
  exit_room(m.code);
  // Told once the place is free in Redis, as a peer on another process is.
  remove_from_redis(m.code, m.id, [this, told, code = m.code] {
    // Looked up again by id because either membership may be gone by now. If a new peer has
    // arrived meanwhile, the late "peer-left" is dropped. An empty `told` finds nothing.
    const auto o = by_id_.find(told);
    if (o != by_id_.end() && o->second.peer_id.empty()) tell(o->second, peer_left_message(code));
  });
}

void SharedRooms::erase(const std::string& id) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // current_ may already name a newer membership of the same member, which must stay.
  if (const auto cur = current_.find(it->second.key); cur != current_.end() && cur->second == id) current_.erase(cur);
  by_id_.erase(it);
}

// Takes a membership out of its room in Redis and tells the members left on other processes.
void SharedRooms::remove_from_redis(const std::string& code, const std::string& id, std::function<void()> then) {
  if (!up_) {
    pending_leaves_.emplace_back(code, id);
    // With Redis away, the local peer hears of the leave now rather than after the reconnection.
    if (then) then();
    return;
  }
  command({"EVAL", shared::kLeaveScript, "1", room_key(code), id}, [this, code, id, then](redisReply* reply) {
    if (then) then();
    if (reply == nullptr) {
      // The script may or may not have run. Running it again for the same id does no harm, so the
      // leave is kept for the reconnection.
      pending_leaves_.emplace_back(code, id);
      return;
    }
    if (reply->type != REDIS_REPLY_ARRAY) return;
    // The reply lists pairs of id and process, hence the step of two. Members on this process get
    // no note; the code that started the removal tells them.
    for (std::size_t i = 0; i + 1 < reply->elements; i += 2) {
      const std::string other_proc = text_of(reply->element[i + 1]);
      if (other_proc != proc_) post_note(other_proc, NoteKind::left, text_of(reply->element[i]), id, {});
    }
  });
}

void SharedRooms::restore(const std::string& id) {
  // Expects a membership whose join has been answered, since on_restored works on its local room.
  const Membership& m = by_id_.at(id);
  const std::string key_text = room_key(m.code);
  const std::string ttl = ms(timing_.room_ttl);
  command({"EVAL", shared::kRestoreScript, "2", key_text, clock_key_(), id, proc_, m.peer_id, m.peer_proc, ttl,
           lease_prefix_, ms(gap()), ms(timing_.lease)},
          [this, id](redisReply* reply) { on_restored(id, reply); });
}

void SharedRooms::on_restored(const std::string& id, redisReply* reply) {
  const auto it = by_id_.find(id);
  // With no answer the membership stays as it is; the next reconnection asks again.
  if (it == by_id_.end() || reply == nullptr || reply->type != REDIS_REPLY_ARRAY || reply->elements < 5) return;
  Membership& m = it->second;
  const bool existed = integer_of(reply->element[0]) == 1;
  const bool present = integer_of(reply->element[1]) == 1;
  if (integer_of(reply->element[2]) != 1) {
    // Its place went to someone else while this server was away from Redis.
    tell(m, error_message("Room " + m.code + " is full: it holds two members"));
    const std::string code = m.code;
    // Redis did not take the member back, so only the local side is undone and no leave is sent.
    displace(*m.room, m.key);
    unlink_remote(m);
    m.room.reset();
    exit_room(code);
    return erase(id);
  }
  const std::string other_id = text_of(reply->element[3]);
  const std::string other_proc = text_of(reply->element[4]);
  if (m.peer_proc == proc_ || other_proc == proc_) return;  // both here: the room never depended on Redis
  // Local links follow Redis here. If the known peer was "p1:4" and Redis names "p2:9", the member
  // hears "peer-left" and then "peer-joined"; if Redis names nobody, just the first.
  if (other_id != m.peer_id) {
    if (!m.peer_id.empty()) {
      unlink_remote(m);
      if (notifying_) tell(m, peer_left_message(m.code));
    }
    if (!other_id.empty()) {
      link_remote(m, other_id, other_proc);
      tell(m, peer_joined_message(m.code));
    }
  } else if (!other_id.empty() && existed && !present) {
    // The peer's process counted this member gone and said so: it is introduced again.
    post_note(other_proc, NoteKind::joined, other_id, m.id, proc_);
  }
}

// --- The local view of a room ------------------------------------------------------------------------

void SharedRooms::link_remote(Membership& m, const std::string& peer_id, const std::string& peer_proc) {
  // Frees the slot of an earlier RemotePeer, without which place() might find none.
  unlink_remote(m);
  m.peer_id = peer_id;
  m.peer_proc = peer_proc;
  if (!m.room) return;  // still joining: linked once the join is answered
  // The membership owns the RemotePeer and the Room refers to it weakly, so releasing m.remote
  // also ends relaying to it.
  m.remote = std::make_shared<RemotePeer>(*this, peer_proc, peer_id, m.id);
  place(*m.room, m.remote.get(), m.remote);
}

void SharedRooms::unlink_remote(Membership& m) {
  if (m.remote && m.room) displace(*m.room, m.remote.get());
  m.remote.reset();
  // A peer on this process is left linked; finish_leave clears such pairs from the other side.
  if (m.peer_proc != proc_) {
    m.peer_id.clear();
    m.peer_proc.clear();
  }
}

void SharedRooms::tell(Membership& m, std::string_view text) {
  // Once notifying is off, nothing goes to members through here, whatever Redis still reports.
  if (!notifying_) return;
  if (auto member = m.member.lock()) member->deliver(text);
}

std::shared_ptr<Room> SharedRooms::enter_room(const std::string& code) {
  auto& local = rooms_[code];
  if (!local.room) local.room = std::make_shared<Room>(code);
  // Counts the members on this process; a RemotePeer does not keep a room in the map.
  ++local.members;
  room_count_ = rooms_.size();
  return local.room;
}

void SharedRooms::exit_room(const std::string& code) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  if (--it->second.members <= 0) rooms_.erase(it);
  room_count_ = rooms_.size();
}

void SharedRooms::place(Room& room, const RoomMember* id, const std::shared_ptr<RoomMember>& member) {
  // Relays read the slots from other threads through peer_of, so even the Redis thread takes the
  // room's lock.
  std::lock_guard lock(room.mutex_);
  for (auto& slot : room.slots_) {
    if (slot.id == id) return;
  }
  for (auto& slot : room.slots_) {
    // A slot whose member was destroyed is taken over. With both slots held by living members
    // nothing is placed, so callers free one first.
    if (slot.id == nullptr || slot.member.expired()) {
      slot = {id, member};
      return;
    }
  }
}

void SharedRooms::displace(Room& room, const RoomMember* id) {
  std::lock_guard lock(room.mutex_);
  for (auto& slot : room.slots_) {
    if (slot.id == id) slot = {};
  }
}

// --- Notes between processes -------------------------------------------------------------------------

void SharedRooms::on_notes(std::string_view batch) {
  // The notes are views into the reply hiredis is holding, so handle() copies whatever it keeps.
  const bool whole = shared::read_notes(batch, [this](const shared::Note& note) { handle(note); });
  if (!whole && !std::exchange(told_malformed_, true))
    log("nuvora-server: ignored a malformed message on its Redis channel");
}

void SharedRooms::handle(const shared::Note& note) {
  const auto it = by_id_.find(note.to);
  // The member may have left while the note was on its way; such notes are dropped.
  if (it == by_id_.end()) return;
  Membership& m = it->second;
  switch (note.kind) {
    case NoteKind::relay:
      // Takes frames from the current peer alone, so a late one from an earlier peer does not
      // reach the member.
      if (m.joining || m.peer_id != note.from) return;
      // Every frame a member gets must be text; what another process sends is checked like a socket's.
      if (!ws::valid_utf8(note.body)) {
        if (!std::exchange(told_malformed_, true))
          log("nuvora-server: ignored a malformed message on its Redis channel");
        return;
      }
      tell(m, note.body);
      return;
    case NoteKind::joined:
      // A repeated announcement of the same peer is ignored, which keeps "peer-joined" from being
      // sent twice.
      if (m.cancelled || std::string_view(m.peer_id) == note.from) return;
      link_remote(m, std::string(note.from), std::string(note.body));
      // During a join the ids are only stored; on_joined sends the messages in their proper order.
      if (!m.joining) tell(m, peer_joined_message(m.code));
      return;
    case NoteKind::left:
      // A late "left" from a peer that has since been replaced must not cut off the new one.
      if (std::string_view(m.peer_id) != note.from) return;
      unlink_remote(m);
      if (!m.joining && notifying_) tell(m, peer_left_message(m.code));
      return;
  }
}

void SharedRooms::post_note(const std::string& proc, NoteKind kind, std::string_view to, std::string_view from,
                            std::string_view body) {
  std::lock_guard lock(out_mutex_);
  shared::append_note(outbox_[proc], kind, to, from, body);
  // One send_notes is queued at a time. Notes added before it runs go out in the same batch, for
  // relays as well as membership changes.
  if (std::exchange(out_posted_, true)) return;
  net::post(ioc_, [this] { send_notes(); });
}

void SharedRooms::send_notes() {
  {
    std::lock_guard lock(out_mutex_);
    // Reset under the same lock as the swap, so a note added right afterwards queues a new run
    // instead of being left behind.
    out_posted_ = false;
    sending_.swap(outbox_);
  }
  for (auto& [proc, batch] : sending_) {
    if (batch.empty()) continue;
    // While Redis is away the notes are dropped: the members of spanning rooms have been told.
    if (up_) command({"PUBLISH", channel_of(proc), batch});
    // The entry stays with an empty string, to be filled again after the next swap; that is why
    // empty batches are skipped above.
    batch.clear();
  }
}

}  // namespace nuvora
