#include "app.h"

#include <cstdlib>
#include <iostream>

#include "assets/asset_table.h"
#include "command_line.h"

namespace nuvora {

shell::AppContext build_app_context(std::ostream& log) {
  shell::AppContext context{
      .identity = kIdentity,
      .window = kMainWindow,
      .assets = [](std::string_view path) { return assets::serve_request_path(assets::embedded_assets(), path); },
      .commands = handle_command,
      .dev_url = {},
  };
  if (const char* dev = std::getenv("NUVORA_DEV_URL"); dev != nullptr && *dev != '\0') {
    if (is_loopback_url(dev)) {
      context.dev_url = dev;
    } else {
      log << "nuvora: NUVORA_DEV_URL must be a loopback address (such as http://127.0.0.1:1420); "
             "serving the embedded interface instead\n";
    }
  }
  return context;
}

int run_host(int argc, char** argv) {
  switch (host_action({argv, static_cast<std::size_t>(argc)})) {
    case CommandLineAction::PrintHelp:
      std::cout << help_text();
      return 0;
    case CommandLineAction::PrintVersion:
      std::cout << version_text(kIdentity.version);
      return 0;
    case CommandLineAction::OpenWindow:
      break;
  }
  return start_host([] { return build_app_context(std::cerr); },
                    [argc, argv](const shell::AppContext& context) { return shell::run(context, argc, argv); },
                    std::cerr);
}

}  // namespace nuvora
