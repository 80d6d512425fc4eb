#pragma once
// Counts live connections against the cap and reaches every one of them at shutdown.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace nuvora {

class Closable {
 public:
  virtual ~Closable() = default;
  // Ends the connection soon; may be called from any thread.
  virtual void shut_down() = 0;
};

class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::size_t max_connections) : max_(max_connections) {}

  // One admitted connection; releasing it (destruction) frees its place.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : registry_(other.registry_), id_(other.id_) { other.registry_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { release(); }
    // The session that now owns the connection (replaces any earlier one).
    void track(std::weak_ptr<Closable> session);

   private:
    friend class ConnectionRegistry;
    Ticket(ConnectionRegistry* registry, std::uint64_t id) : registry_(registry), id_(id) {}
    void release();
    ConnectionRegistry* registry_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // Nothing when the cap is reached or the server is shutting down.
  std::optional<Ticket> admit();
  void close_all();
  std::size_t count() const;

 private:
  const std::size_t max_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::weak_ptr<Closable>> live_;
  std::uint64_t next_id_ = 1;
  bool closed_ = false;
};

}  // namespace nuvora
