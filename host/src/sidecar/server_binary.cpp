#include "sidecar/server_binary.h"

namespace nuvora::sidecar {

namespace {

std::string without_trailing_slash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

std::vector<std::string> server_binary_candidates(const std::string& override_path, const std::string& executable_dir) {
  if (!override_path.empty()) return {override_path};
  const std::string dir = without_trailing_slash(executable_dir);
  if (dir.empty()) return {};
  const std::string base = dir == "/" ? std::string() : dir;
  return {base + "/" + kServerBinaryName, base + "/../server/" + kServerBinaryName};
}

std::optional<std::string> find_server_binary(const std::string& override_path, const std::string& executable_dir,
                                              const std::function<bool(const std::string&)>& is_executable) {
  for (const auto& candidate : server_binary_candidates(override_path, executable_dir)) {
    if (is_executable(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace nuvora::sidecar
