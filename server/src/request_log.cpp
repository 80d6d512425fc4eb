#include "request_log.h"

#include <cstdio>
#include <mutex>

namespace nuvora {

LogSink stderr_log() {
  return [](const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
  };
}

std::string_view target_path(std::string_view target) {
  const auto end = target.find_first_of("?#");
  return target.substr(0, end);
}

// Control characters would let a client forge extra log lines; long texts are cut.
static std::string printable(std::string_view text, std::size_t max) {
  std::string out(text.substr(0, max));
  for (auto& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (text.size() > max) out += "...";
  return out;
}

std::string request_log_line(std::string_view client, std::string_view method, std::string_view target, unsigned status,
                             std::chrono::microseconds took) {
  const std::string path = printable(target_path(target), 200);
  char timing[32];
  std::snprintf(timing, sizeof timing, "%.1fms", static_cast<double>(took.count()) / 1000.0);
  return std::string(client) + " " + printable(method, 16) + " " + path + " " + std::to_string(status) + " " + timing;
}

}  // namespace nuvora
