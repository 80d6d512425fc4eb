#pragma once
// The command handler: the one command the interface may send to the host.

#include <string>
#include <string_view>

namespace nuvora {

struct CommandResult {
  bool ok = false;
  std::string value_json;  // the result as JSON text when ok
  std::string error;       // a message the page can show when not ok
};

// Build-time description of the target the executable was compiled for.
struct BuildTarget {
  std::string_view arch;
  std::string_view os;
};

BuildTarget build_target();

// `get_platform_info` answers {"arch", "native", "os"} (sorted keys); every other name is declined.
// Arguments are accepted and ignored.
CommandResult handle_command(std::string_view name, std::string_view args_json);

}  // namespace nuvora
