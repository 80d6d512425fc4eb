#pragma once
// The host's own command-line options, read before the window toolkit sees the arguments: --help
// and --version answer on standard output and exit, with no display needed. Everything else
// (Qt's -platform, Chromium's switches) is left for the toolkit.

#include <span>
#include <string>
#include <string_view>

namespace nuvora {

enum class CommandLineAction { OpenWindow, PrintHelp, PrintVersion };

// The first of --help / -h / --version decides; arguments after "--" are never options of ours.
CommandLineAction host_action(std::span<const char* const> args);

// "nuvora VERSION" and the usage text, as man pages and packaging tools read them.
std::string version_text(std::string_view version);
std::string help_text();

}  // namespace nuvora
