/*
 * Reservations are counted in one shared atomic, without a lock; a ticket adds its bytes once and
 * gives them back once, since release clears its pointer.
 */
#include "http/body_budget.h"

namespace nuvora {

BodyBudget::Ticket& BodyBudget::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void BodyBudget::Ticket::release() {
  if (budget_ == nullptr) return;
  budget_->used_.fetch_sub(bytes_, std::memory_order_acq_rel);
  budget_ = nullptr;
}

bool BodyBudget::reserve(std::size_t bytes, Ticket& ticket) {
  ticket.release();
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // Written as a subtraction so a huge `bytes` cannot wrap; `used` never exceeds the capacity. A
    // failed exchange reloads `used`, and the check runs again.
    if (bytes > capacity_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_acq_rel));
  ticket = Ticket(this, bytes);
  return true;
}

}  // namespace nuvora
