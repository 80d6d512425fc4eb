// nuvora-server: the studio's local service (health, session, signalling, local speech).
#include <sys/prctl.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "config/vendor_settings.h"
#include "options.h"
#include "server.h"

namespace {

// Each signalling member holds a descriptor; the soft limit is often far below what is allowed.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = nuvora::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::cout << nuvora::usage_text();
    return 0;
  }
  if (parsed.version) {
    std::cout << "nuvora-server " NUVORA_SERVER_VERSION "\n";
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "nuvora-server: " << parsed.error << "\n" << nuvora::usage_text();
    return 2;
  }
  auto options = *parsed.options;
  const auto loaded = nuvora::load_settings(options.config_path, nuvora::process_env());
  if (!loaded.settings) {
    std::cerr << "nuvora-server: " << loaded.error << "\n";
    return 2;
  }
  options.vendors = *loaded.settings;
  if (options.check_config) {
    std::cout << nuvora::describe_settings(options.vendors, loaded.source);
    return 0;
  }
  // A process holding vendor keys writes no core dump and cannot be attached to by other
  // processes of the user, so a crash or a stray debugger does not carry the keys off.
  if (!options.vendors.secret_values().empty()) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  std::signal(SIGPIPE, SIG_IGN);
  raise_descriptor_limit();
  // Kept out of the command line, which every local user can read.
  if (const char* password = std::getenv("NUVORA_REDIS_PASSWORD"); options.redis && password && *password)
    options.redis->password = password;
  if (const char* token = std::getenv("NUVORA_ACCESS_TOKEN"); token && *token) {
    if (!nuvora::is_access_token_text(token)) {
      std::cerr << "nuvora-server: NUVORA_ACCESS_TOKEN needs at least 32 letters, digits, '-', '_' or '.'\n";
      return 2;
    }
    options.access_token = token;
  }
  try {
    if (!loaded.source.empty()) std::fprintf(stderr, "nuvora-server: vendor settings from %s\n", loaded.source.c_str());
    nuvora::Server server(options, options.quiet ? nuvora::LogSink{} : nuvora::stderr_log());
    server.start();
    const bool v6 = options.host.find(':') != std::string::npos;
    std::fprintf(stderr, "nuvora-server listening on http://%s%s%s:%u\n", v6 ? "[" : "", options.host.c_str(),
                 v6 ? "]" : "", server.port());
    if (!boost::asio::ip::make_address(options.host).is_loopback())
      std::fprintf(stderr, "nuvora-server: %s is reachable from other machines\n", options.host.c_str());
    boost::asio::io_context signals_ioc;
    boost::asio::signal_set signals(signals_ioc, SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code&, int) {});
    signals_ioc.run();
    std::fprintf(stderr, "nuvora-server stopping\n");
    server.stop();
  } catch (const std::exception& error) {
    std::cerr << "nuvora-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
