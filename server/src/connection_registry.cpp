#include "connection_registry.h"

#include <vector>

namespace nuvora {

ConnectionRegistry::Ticket& ConnectionRegistry::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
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
    registry_->live_[id_] = session;
    closed = registry_->closed_;
  }
  // A session that starts while the server is going down is ended at once.
  if (closed) {
    if (auto live = session.lock()) live->shut_down();
  }
}

void ConnectionRegistry::Ticket::release() {
  if (registry_ == nullptr) return;
  std::lock_guard lock(registry_->mutex_);
  registry_->live_.erase(id_);
  registry_ = nullptr;
}

std::optional<ConnectionRegistry::Ticket> ConnectionRegistry::admit() {
  std::lock_guard lock(mutex_);
  if (closed_ || live_.size() >= max_) return std::nullopt;
  const auto id = next_id_++;
  live_.emplace(id, std::weak_ptr<Closable>{});
  return Ticket(this, id);
}

void ConnectionRegistry::close_all() {
  std::vector<std::shared_ptr<Closable>> sessions;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [id, weak] : live_) {
      if (auto session = weak.lock()) sessions.push_back(std::move(session));
    }
  }
  for (auto& session : sessions) session->shut_down();
}

std::size_t ConnectionRegistry::count() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

}  // namespace nuvora
