/*
 * Limits how many connections live at once, in total and per address, and makes room by ending a
 * waiting one. admit hands out a ticket, track ties a session to it, and release gives the place
 * back. The shared state is guarded by mutex_, and shut_down is called after the lock is dropped.
 */
#include "connection_registry.h"

#include <vector>

namespace nuvora {

ConnectionRegistry::Ticket& ConnectionRegistry::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // Gives up the place held so far first; clearing the source then keeps the moved id from being
    // released twice.
    release();
    registry_ = other.registry_;
    id_ = other.id_;
    other.registry_ = nullptr;
  }
  return *this;
}

void ConnectionRegistry::Ticket::track(std::weak_ptr<Closable> session) {
  if (registry_ == nullptr) return;
  bool closed = false;
  {
    std::lock_guard lock(registry_->mutex_);
    auto& entry = registry_->live_[id_];
    entry.session = session;
    closed = registry_->closed_ || entry.evicted;
  }
  // A session that starts while the server is going down (or after it gave way) is ended at once.
  if (closed) {
    if (auto live = session.lock()) live->shut_down();
  }
}

void ConnectionRegistry::Ticket::set_waiting(bool waiting) {
  if (registry_ == nullptr) return;
  std::lock_guard lock(registry_->mutex_);
  const auto it = registry_->live_.find(id_);
  // An evicted entry must not return to waiting_, or admit could evict and count it twice.
  if (it == registry_->live_.end() || it->second.evicted) return;
  if (waiting)
    registry_->waiting_.insert(id_);
  else
    registry_->waiting_.erase(id_);
}

void ConnectionRegistry::Ticket::release() {
  if (registry_ == nullptr) return;
  std::lock_guard lock(registry_->mutex_);
  registry_->forget(id_);
  registry_ = nullptr;
}

// The caller holds mutex_. The id must leave waiting_ as well, because admit looks up its ids with
// live_.at.
void ConnectionRegistry::forget(std::uint64_t id) {
  const auto it = live_.find(id);
  if (it == live_.end()) return;
  if (it->second.evicted) --evicted_;
  if (const auto count = per_address_.find(it->second.address); count != per_address_.end() && --count->second == 0)
    per_address_.erase(count);
  waiting_.erase(id);
  live_.erase(it);
}

std::optional<ConnectionRegistry::Ticket> ConnectionRegistry::admit(const std::string& address, bool limited) {
  std::shared_ptr<Closable> victim;
  std::optional<Ticket> ticket;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    if (limited) {
      const auto count = per_address_.find(address);
      if (count != per_address_.end() && count->second >= max_per_address_) return std::nullopt;
    }
    // Evicted entries stay in live_ until released but no longer count: with a limit of 10,
    // evicting one and adding one gives 11 - 1 = 10.
    if (live_.size() - evicted_ >= max_) {
      if (waiting_.empty()) return std::nullopt;
      auto& oldest = live_.at(*waiting_.begin());
      waiting_.erase(waiting_.begin());
      oldest.evicted = true;
      ++evicted_;
      // Null if no session was tracked yet; track then sees `evicted` and ends it.
      victim = oldest.session.lock();
    }
    const auto id = next_id_++;
    live_.emplace(id, Entry{{}, address, false});
    ++per_address_[address];
    waiting_.insert(id);
    ticket = Ticket(this, id);
  }
  if (victim) victim->shut_down();
  return ticket;
}

void ConnectionRegistry::close_all() {
  std::vector<std::shared_ptr<Closable>> sessions;
  {
    std::lock_guard lock(mutex_);
    // From here admit refuses, and track ends late sessions.
    closed_ = true;
    for (auto& [id, entry] : live_) {
      if (auto session = entry.session.lock()) sessions.push_back(std::move(session));
    }
  }
  for (auto& session : sessions) session->shut_down();
}

std::size_t ConnectionRegistry::count() const {
  std::lock_guard lock(mutex_);
  return live_.size() - evicted_;
}

}  // namespace nuvora
