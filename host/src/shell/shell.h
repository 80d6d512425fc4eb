#pragma once
// What the host needs from a desktop web-view shell: one window with the settings of config.h, an
// application scheme answered by the asset resolver, one command channel, and the event loop.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "assets/request_path.h"
#include "commands.h"
#include "config.h"

namespace nuvora::shell {

// Answers a request path of the application scheme (the request-path rule).
using AssetResolver = std::function<assets::ServeResult(std::string_view path)>;
// Answers a command sent by the page: name and JSON arguments.
using CommandHandler = std::function<CommandResult(std::string_view name, std::string_view args_json)>;

struct AppContext {
  AppIdentity identity;
  WindowSettings window;
  AssetResolver assets;
  CommandHandler commands;
  // Development only: load the interface from this loopback URL instead of the asset table.
  std::string dev_url;
};

// Failure of the shell itself (it cannot start, or its event loop ends with an error).
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens the main window, serves the interface and runs the event loop until the application quits.
// Returns the event loop's exit status; throws ShellError when the shell cannot run.
int run(const AppContext& context, int argc, char** argv);

}  // namespace nuvora::shell
