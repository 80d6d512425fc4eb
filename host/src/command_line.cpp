#include "command_line.h"

namespace nuvora {

CommandLineAction host_action(std::span<const char* const> args) {
  // args[0] is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i] == nullptr ? std::string_view{} : std::string_view{args[i]};
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return CommandLineAction::PrintHelp;
    if (arg == "--version") return CommandLineAction::PrintVersion;
  }
  return CommandLineAction::OpenWindow;
}

std::string version_text(std::string_view version) { return "nuvora " + std::string(version) + "\n"; }

std::string help_text() {
  return "Usage: nuvora [OPTION]... [QT-OR-CHROMIUM-OPTION]...\n"
         "Opens the Nuvora studio window: a live AI camera, Avatar Voice, talking videos,\n"
         "recording and a private peer room. The window starts its own local studio server.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "Other options are passed on to Qt (such as -platform NAME) and to its web engine.\n"
         "\n"
         "Environment:\n"
         "  NUVORA_SERVER_BINARY  the studio server to start (default: nuvora-server beside\n"
         "                        this program)\n"
         "  NUVORA_DEV_URL        load the interface from a development server on a loopback\n"
         "                        address (such as http://127.0.0.1:1420)\n"
         "  QTWEBENGINE_CHROMIUM_FLAGS  extra switches for the web engine\n"
         "\n"
         "Files:\n"
         "  ~/.local/share/com.nuvorahq.studio/   the studio's stored settings and avatars\n"
         "  ~/.local/state/nuvora/server.log      the studio server's log ($XDG_STATE_HOME)\n"
         "  ~/.config/nuvora/server.conf          vendor accounts ($XDG_CONFIG_HOME; see\n"
         "                                        nuvora-server(1))\n";
}

}  // namespace nuvora
