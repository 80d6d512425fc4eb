#pragma once
// The host's start-up sequence: build the application context on a worker thread with an 8 MiB
// stack, then hand it to the shell, which runs the event loop.

#include <cstddef>
#include <functional>
#include <ostream>

#include "shell/shell.h"

namespace nuvora {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr int kFailureStatus = 101;

using ContextBuilder = std::function<shell::AppContext()>;
using ShellRunner = std::function<int(const shell::AppContext&)>;

// The context of this build: identity, window settings, the embedded asset table and the command
// handler; `dev_url` comes from NUVORA_DEV_URL when it names a loopback address.
shell::AppContext build_app_context(std::ostream& log);

// Runs the sequence with the given pieces; failures print their message to `err` and return 101.
int start_host(const ContextBuilder& build, const ShellRunner& run_shell, std::ostream& err,
               std::size_t stack_size = kContextThreadStack);

// The library entry that the process entry calls.
int run_host(int argc, char** argv);

// True for http(s) URLs whose host is 127.0.0.1, ::1 or localhost.
bool is_loopback_url(std::string_view url);

}  // namespace nuvora
