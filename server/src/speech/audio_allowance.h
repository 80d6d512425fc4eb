#pragma once
// Audio taken for recognition, held to real time: every phrase becomes a paid transcription, and a
// client sending hours of audio in seconds would bill them. A bucket of audio seconds that refills
// at `streams` seconds per second and holds `burst` seconds at most (it starts full).
#include <algorithm>
#include <chrono>

namespace nuvora {

class AudioAllowance {
 public:
  using Clock = std::chrono::steady_clock;
  AudioAllowance(double streams, double burst, Clock::time_point now = Clock::now())
      : rate_(streams), burst_(burst), seconds_(burst), at_(now) {}

  // Takes `seconds` of audio if the bucket holds them; otherwise takes nothing.
  bool take(double seconds, Clock::time_point now = Clock::now()) {
    const double passed = std::chrono::duration<double>(now - at_).count();
    if (passed > 0) {
      seconds_ = std::min(burst_, seconds_ + passed * rate_);
      at_ = now;
    }
    if (seconds > seconds_) return false;
    seconds_ -= seconds;
    return true;
  }

 private:
  double rate_;
  double burst_;
  double seconds_;
  Clock::time_point at_;
};

}  // namespace nuvora
