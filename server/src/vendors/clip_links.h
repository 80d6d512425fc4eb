#pragma once
// The cloud clips this server got from fal, each under a random key: the page asks for a clip by
// its key, so the server fetches only addresses that fal itself named, never one the page sends.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace nuvora {

class ClipLinks {
 public:
  explicit ClipLinks(std::size_t capacity = 64) : capacity_(capacity) {}

  // A new key for `url`; the oldest clip is forgotten once `capacity` are kept.
  std::string remember(std::string url);
  std::optional<std::string> find(const std::string& key) const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, std::string>> links_;  // key, url; oldest first
};

}  // namespace nuvora
