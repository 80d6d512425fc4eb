#pragma once
// Lines Qt and its web engine print on every start that tell a user nothing (the engine's GL set-up
// dump, a missing runtime folder, D-Bus services a desktop lacks, the sandbox the host itself turned
// off as root). Only these are dropped; everything else, warnings and errors alike, still prints.

#include <string_view>

namespace nuvora::shell {

// `category` is the Qt logging category ("default" for plain qWarning), `message` the text.
bool is_known_noise(std::string_view category, std::string_view message);

}  // namespace nuvora::shell
