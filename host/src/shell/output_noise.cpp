#include "shell/output_noise.h"

#include <array>

namespace nuvora::shell {

namespace {

// Categories that only describe the environment.
constexpr std::array<std::string_view, 2> kQuietCategories = {"qt.webenginecontext", "qt.qpa.theme.dbus"};

// Message starts that say the same of the plain "default" category.
constexpr std::array<std::string_view, 4> kQuietStarts = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "QStandardPaths: wrong permissions on runtime directory",
    "Sandboxing disabled by user.",
    "QDBusConnection: ",
};

}  // namespace

bool is_known_noise(std::string_view category, std::string_view message) {
  for (const auto quiet : kQuietCategories) {
    if (category == quiet) return true;
  }
  for (const auto start : kQuietStarts) {
    if (message.starts_with(start)) return true;
  }
  return false;
}

}  // namespace nuvora::shell
