#pragma once
// One line per request: client, method, path without its query, status and time. Never headers,
// bodies or query strings, so no token, room code or user text reaches the log.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace nuvora {

using LogSink = std::function<void(const std::string& line)>;

LogSink stderr_log();

std::string request_log_line(std::string_view client, std::string_view method, std::string_view target, unsigned status,
                             std::chrono::microseconds took);

// The path of a request target, without query or fragment.
std::string_view target_path(std::string_view target);

}  // namespace nuvora
