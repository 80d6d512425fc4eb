#pragma once
// Join rates: room codes are short, so a client that could join as fast as it likes could find
// other people's rooms by trying codes. Each connection and each client address has a bucket of
// joins that refills at a steady rate; a join without one is refused with an "error" message.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nuvora {

struct JoinRate {
  double burst;       // joins that may come at once
  double per_second;  // joins that come back each second
};

class JoinBucket {
 public:
  using Clock = std::chrono::steady_clock;
  explicit JoinBucket(JoinRate rate, Clock::time_point now = Clock::now())
      : rate_(rate), tokens_(rate.burst), at_(now) {}
  // Takes one join if there is one.
  bool take(Clock::time_point now);
  // Whether a join is there, without taking it.
  bool available(Clock::time_point now) const;
  // Whether the bucket has refilled completely (nothing to remember about its client).
  bool full(Clock::time_point now) const;

 private:
  void refill(Clock::time_point now);
  JoinRate rate_;
  double tokens_;
  Clock::time_point at_;
};

// The buckets of client addresses, shared by every I/O thread.
class JoinLimiter {
 public:
  explicit JoinLimiter(JoinRate per_address) : rate_(per_address) {}
  bool allow(const std::string& address, JoinBucket::Clock::time_point now = JoinBucket::Clock::now());
  // Whether `address` has a join left, without taking it.
  bool has(const std::string& address, JoinBucket::Clock::time_point now = JoinBucket::Clock::now());

 private:
  // Buckets of addresses that have refilled are forgotten once there are this many.
  static constexpr std::size_t kPruneAt = 4096;
  JoinRate rate_;
  std::mutex mutex_;
  std::unordered_map<std::string, JoinBucket> buckets_;
};

}  // namespace nuvora
