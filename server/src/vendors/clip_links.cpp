#include "vendors/clip_links.h"

#include <algorithm>

#include "api/session_token.h"

namespace nuvora {

std::string ClipLinks::remember(std::string url) {
  std::string key = make_session_token();
  const std::lock_guard lock(mutex_);
  links_.emplace_back(key, std::move(url));
  while (links_.size() > capacity_) links_.pop_front();
  return key;
}

std::optional<std::string> ClipLinks::find(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(links_.begin(), links_.end(), [&](const auto& link) { return link.first == key; });
  if (it == links_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nuvora
