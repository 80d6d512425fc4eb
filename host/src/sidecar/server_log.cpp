#include "sidecar/server_log.h"

namespace nuvora::sidecar {

namespace {

constexpr std::string_view kServerPrefix = "nuvora-server: ";
constexpr std::size_t kLongestLine = 2000;

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

std::string server_log_path(std::string_view xdg_state_home, std::string_view home) {
  std::string base;
  if (!xdg_state_home.empty() && xdg_state_home.front() == '/') {
    base = xdg_state_home;
  } else if (!home.empty() && home.front() == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/nuvora/server.log";
}

void OutputTail::push(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (blank(line)) return;
  if (line.size() > kLongestLine) line.resize(kLongestLine);
  lines_.push_back(std::move(line));
  while (lines_.size() > keep_) lines_.pop_front();
}

void OutputTail::append(std::string_view chunk) {
  for (;;) {
    const auto newline = chunk.find('\n');
    if (newline == std::string_view::npos) break;
    partial_.append(chunk.substr(0, newline));
    push(std::move(partial_));
    partial_.clear();
    chunk.remove_prefix(newline + 1);
  }
  partial_.append(chunk);
  // A program that never ends its line must not grow this without bound.
  if (partial_.size() > kLongestLine) {
    push(std::move(partial_));
    partial_.clear();
  }
}

std::vector<std::string> OutputTail::lines() const {
  std::vector<std::string> out(lines_.begin(), lines_.end());
  if (!blank(partial_)) out.push_back(partial_);
  return out;
}

void OutputTail::clear() {
  lines_.clear();
  partial_.clear();
}

std::string exit_reason(const std::vector<std::string>& lines, bool by_signal) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->starts_with(kServerPrefix)) return it->substr(kServerPrefix.size());
  }
  return lines.empty() || by_signal ? std::string() : lines.back();
}

}  // namespace nuvora::sidecar
