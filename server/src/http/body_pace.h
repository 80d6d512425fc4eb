#pragma once
// How long a request body may take to arrive: a reservation of the body budget must be earned by
// bytes, or a client could declare large bodies, send nothing and keep every other body out.
#include <chrono>
#include <cstddef>

namespace nuvora {

struct BodyPace {
  std::chrono::milliseconds grace;    // for the first bytes
  std::size_t min_bytes_per_second;   // from then on
  std::chrono::milliseconds longest;  // for the whole body, however fast it comes

  // When the next bytes must have arrived, for a body begun at `started` with `received` bytes so far.
  std::chrono::steady_clock::time_point deadline(std::chrono::steady_clock::time_point started,
                                                 std::size_t received) const {
    const auto earned = std::chrono::milliseconds(received * 1000 / min_bytes_per_second);
    return started + std::min(grace + earned, longest);
  }
};

}  // namespace nuvora
