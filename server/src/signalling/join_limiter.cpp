#include "signalling/join_limiter.h"

#include <algorithm>

namespace nuvora {

void JoinBucket::refill(Clock::time_point now) {
  if (now <= at_) return;
  const double seconds = std::chrono::duration<double>(now - at_).count();
  tokens_ = std::min(rate_.burst, tokens_ + seconds * rate_.per_second);
  at_ = now;
}

bool JoinBucket::take(Clock::time_point now) {
  refill(now);
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

bool JoinBucket::available(Clock::time_point now) const {
  const double seconds = now > at_ ? std::chrono::duration<double>(now - at_).count() : 0.0;
  return std::min(rate_.burst, tokens_ + seconds * rate_.per_second) >= 1.0;
}

bool JoinBucket::full(Clock::time_point now) const {
  const double seconds = now > at_ ? std::chrono::duration<double>(now - at_).count() : 0.0;
  return tokens_ + seconds * rate_.per_second >= rate_.burst;
}

bool JoinLimiter::allow(const std::string& address, JoinBucket::Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kPruneAt) std::erase_if(buckets_, [&](const auto& entry) { return entry.second.full(now); });
  auto it = buckets_.try_emplace(address, rate_, now).first;
  return it->second.take(now);
}

bool JoinLimiter::has(const std::string& address, JoinBucket::Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = buckets_.find(address);
  return it == buckets_.end() || it->second.available(now);
}

}  // namespace nuvora
