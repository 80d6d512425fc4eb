#pragma once
// One memory budget for every request body in flight. A request reserves its declared length (or
// its route's limit when the length is not declared) before a byte of the body is read, and keeps
// the reservation until its reply is made; a request that does not fit is answered 503 at once.
// Without it, the connection cap multiplies the largest body limit (4096 × 48 MiB).
#include <atomic>
#include <cstddef>

namespace nuvora {

class BodyBudget {
 public:
  explicit BodyBudget(std::size_t capacity) : capacity_(capacity) {}

  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { release(); }
    void release();
    std::size_t bytes() const { return budget_ ? bytes_ : 0; }

   private:
    friend class BodyBudget;
    Ticket(BodyBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    BodyBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Puts a reservation of `bytes` in `ticket`; false (and an empty ticket) when they do not fit.
  bool reserve(std::size_t bytes, Ticket& ticket);
  std::size_t in_use() const { return used_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace nuvora
