#include "options.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>

#include "http/forwarded_for.h"

namespace nuvora {
namespace {

template <typename T>
bool parse_number(const std::string& text, T min, T max, T& out) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < min || value > max) return false;
  out = value;
  return true;
}

bool is_host_text(const std::string& text) {
  if (text == "localhost") return true;
  boost::system::error_code ec;
  boost::asio::ip::make_address(text, ec);
  return !ec;
}

// A DNS name of letters, digits, dots and hyphens, with an optional ":port".
bool is_host_name_text(const std::string& text) {
  const auto colon = text.find(':');
  const std::string name = text.substr(0, colon);
  if (colon != std::string::npos) {
    std::uint16_t port = 0;
    if (!parse_number<std::uint16_t>(text.substr(colon + 1), 1, 65535, port)) return false;
  }
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-' || name.back() == '.')
    return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Applies one "--name value" pair; returns an error text or empty.
std::string apply(ServerOptions& o, const std::string& name, const std::string& value) {
  if (name == "--host") {
    if (!is_host_text(value)) return "--host needs an IP address or localhost, got \"" + value + "\"";
    o.host = value == "localhost" ? "127.0.0.1" : value;
  } else if (name == "--port") {
    if (!parse_number<std::uint16_t>(value, 0, 65535, o.port)) return "--port needs a number from 0 to 65535";
  } else if (name == "--allow-origin") {
    if (!is_origin_text(value))
      return "--allow-origin needs an origin such as http://127.0.0.1:4173, got \"" + value + "\"";
    o.extra_origins.push_back(value);
  } else if (name == "--allow-host") {
    if (!is_host_name_text(value))
      return "--allow-host needs a host name such as studio.example.com (optionally with :port), got \"" + value + "\"";
    std::string lowered = value;
    for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    o.allowed_hosts.push_back(lowered);
  } else if (name == "--trusted-proxy") {
    const auto address = normalised_address(value);
    if (!address) return "--trusted-proxy needs an IP address such as 127.0.0.1, got \"" + value + "\"";
    o.trusted_proxies.push_back(*address);
  } else if (name == "--redis") {
    auto parsed = parse_redis_url(value);
    if (!parsed.address) return parsed.error;
    o.redis = std::move(parsed.address);
  } else if (name == "--threads") {
    if (!parse_number<unsigned>(value, 1, 256, o.threads)) return "--threads needs a number from 1 to 256";
  } else if (name == "--body-memory") {
    std::size_t mib = 0;
    if (!parse_number<std::size_t>(value, 64, 65536, mib))
      return "--body-memory needs a number of MiB from 64 to 65536";
    o.limits.body_budget_bytes = mib * 1024 * 1024;
  } else if (name == "--max-connections") {
    if (!parse_number<std::size_t>(value, 1, 1'000'000, o.limits.max_connections))
      return "--max-connections needs a number from 1 to 1000000";
  } else if (name == "--max-connections-per-address") {
    if (!parse_number<std::size_t>(value, 1, 1'000'000, o.limits.max_connections_per_address))
      return "--max-connections-per-address needs a number from 1 to 1000000";
  } else if (name == "--camera-file") {
    if (value.empty()) return "--camera-file needs a file name";
    o.camera_file = value;
  } else if (name == "--config") {
    if (value.empty()) return "--config needs a file name";
    o.config_path = value;
  } else {
    return "unknown option " + name;
  }
  return {};
}

}  // namespace

bool is_access_token_text(const std::string& text) {
  if (text.size() < 32 || text.size() > 256) return false;
  for (char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool is_origin_text(const std::string& text) {
  const auto sep = text.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  for (std::size_t i = 0; i < sep; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  const std::string authority = text.substr(sep + 3);
  if (authority.empty()) return false;
  for (char c : authority) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

ParsedOptions parse_command_line(const std::vector<std::string>& args) {
  ParsedOptions result;
  ServerOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    }
    if (arg == "--version") {
      result.version = true;
      return result;
    }
    if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (arg == "--check-config") {
      o.check_config = true;
      continue;
    }
    if (arg == "--dev") {
      o.dev = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      result.error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unexpected argument " + arg;
      return result;
    }
    if (auto error = apply(o, name, value); !error.empty()) {
      result.error = std::move(error);
      return result;
    }
  }
  result.options = std::move(o);
  return result;
}

std::string usage_text() {
  return "usage: nuvora-server [--host 127.0.0.1] [--port 8787] [--allow-origin ORIGIN]...\n"
         "                     [--allow-host NAME[:PORT]]... [--trusted-proxy ADDRESS]...\n"
         "                     [--redis redis://HOST:PORT[/DB]]\n"
         "                     [--threads N] [--max-connections N] [--max-connections-per-address N]\n"
         "                     [--body-memory MIB] [--dev] [--quiet] [--config FILE] [--check-config]\n"
         "                     [--camera-file FILE.y4m]\n"
         "                     [--version] [--help]\n"
         "Serves the studio's local endpoints (health, session, signalling, local speech).\n"
         "It listens on loopback unless --host names another address. With --redis, signalling rooms\n"
         "are shared with the other servers using that Redis (password: in the URL or NUVORA_REDIS_PASSWORD).\n"
         "--dev also allows the interface's development server (http://localhost:1420) as an origin;\n"
         "--body-memory caps the request bodies in flight together (MiB, default 256).\n"
         "Vendor accounts come from FILE (default $XDG_CONFIG_HOME/nuvora/server.conf or\n"
         "~/.config/nuvora/server.conf, mode 600) and NUVORA_* environment variables, which win;\n"
         "--check-config lists what is configured (never the values) and exits.\n"
         "--camera-file writes the virtual camera to a Y4M file instead of a v4l2 loopback device.\n";
}

}  // namespace nuvora
