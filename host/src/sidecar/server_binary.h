#pragma once
// Where the host finds `nuvora-server`: NUVORA_SERVER_BINARY when set, else beside the `nuvora`
// executable (the installed layout puts both in one folder), else in the build tree
// (build/cmake/host/nuvora next to build/cmake/server/nuvora-server).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvora::sidecar {

inline constexpr const char* kServerBinaryName = "nuvora-server";

// The places to look, in order. `override_path` is the environment variable's value (empty when
// unset); `executable_dir` the folder of the running `nuvora`.
std::vector<std::string> server_binary_candidates(const std::string& override_path, const std::string& executable_dir);

// The first candidate that `is_executable` accepts. A set override is the only candidate: a user who
// names a binary means that one, so a wrong name is reported rather than quietly replaced.
std::optional<std::string> find_server_binary(const std::string& override_path, const std::string& executable_dir,
                                              const std::function<bool(const std::string&)>& is_executable);

}  // namespace nuvora::sidecar
