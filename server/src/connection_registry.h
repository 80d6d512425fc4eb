#pragma once
// Counts live connections against the caps (in total and per peer address) and reaches every one of
// them at shutdown. At the total cap, a new connection takes the place of the oldest one that is
// waiting for a request header: idle connections cannot crowd out a client that sends one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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
  ConnectionRegistry(std::size_t max_connections, std::size_t max_per_address)
      : max_(max_connections), max_per_address_(max_per_address) {}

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
    // Whether the connection is waiting for a request header (it may then give way to a new one).
    void set_waiting(bool waiting);

   private:
    friend class ConnectionRegistry;
    Ticket(ConnectionRegistry* registry, std::uint64_t id) : registry_(registry), id_(id) {}
    void release();
    ConnectionRegistry* registry_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // Nothing when the server is shutting down, `address` holds its share already, or every place
  // is taken by a connection that is not waiting. `limited` false: the per-address cap does not
  // apply (a trusted reverse proxy carries every client).
  std::optional<Ticket> admit(const std::string& address, bool limited = true);
  void close_all();
  std::size_t count() const;

 private:
  struct Entry {
    std::weak_ptr<Closable> session;
    std::string address;
    bool evicted = false;
  };
  void forget(std::uint64_t id);

  const std::size_t max_;
  const std::size_t max_per_address_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> live_;
  std::set<std::uint64_t> waiting_;  // ids grow with time, so the first is the oldest
  std::unordered_map<std::string, std::size_t> per_address_;
  std::size_t evicted_ = 0;  // told to close, no longer counted
  std::uint64_t next_id_ = 1;
  bool closed_ = false;
};

}  // namespace nuvora
