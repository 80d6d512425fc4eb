#include "policy/studio_addresses.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace nuvora::policy {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool host_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// A DNS name or IPv4 address, or a bracketed IPv6 address: nothing that could end the policy's
// source list or start another directive.
bool usable_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
  }
  return std::all_of(host.begin(), host.end(), host_char) && host.front() != '.' && host.front() != '-';
}

}  // namespace

std::optional<std::string> studio_origin(std::string_view url) {
  url = trim(url);
  const std::string text = lower(url);
  std::string_view scheme;
  if (text.rfind("https://", 0) == 0)
    scheme = "https";
  else if (text.rfind("http://", 0) == 0)
    scheme = "http";
  else
    return std::nullopt;
  std::string_view rest = std::string_view(text).substr(scheme.size() + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    if ((scheme == "https" && value == 443) || (scheme == "http" && value == 80)) port = {};
  }
  if (!usable_host(host)) return std::nullopt;
  std::string origin = std::string(scheme) + "://" + std::string(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

bool is_loopback_origin(std::string_view origin) {
  const auto parsed = studio_origin(origin);
  if (!parsed) return false;
  std::string_view host = std::string_view(*parsed).substr(parsed->find("://") + 3);
  if (host.front() == '[') return host.substr(0, 5) == "[::1]";
  host = host.substr(0, host.find(':'));
  if (host == "localhost") return true;
  // 127.0.0.0/8: four decimal parts, the first 127.
  unsigned parts = 0;
  for (std::size_t at = 0; at <= host.size();) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, dot - at);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

std::vector<std::string> read_studio_addresses(std::string_view settings_text) {
  std::vector<std::string> origins;
  while (!settings_text.empty()) {
    const std::size_t newline = settings_text.find('\n');
    std::string_view line = trim(settings_text.substr(0, newline));
    settings_text = newline == std::string_view::npos ? std::string_view() : settings_text.substr(newline + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "studio_address") continue;
    const auto origin = studio_origin(trim(line.substr(equals + 1)));
    if (origin && std::find(origins.begin(), origins.end(), *origin) == origins.end()) origins.push_back(*origin);
  }
  return origins;
}

std::string with_studio_address(std::string_view settings_text, std::string_view origin) {
  const auto known = read_studio_addresses(settings_text);
  std::string out(settings_text);
  if (std::find(known.begin(), known.end(), origin) != known.end()) return out;
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += "studio_address = " + std::string(origin) + "\n";
  return out;
}

std::string admit_origins(std::string_view html, const std::vector<std::string>& origins) {
  std::string out(html);
  const std::size_t meta = lower(html).find("content-security-policy");
  if (meta == std::string::npos || origins.empty()) return out;
  const std::size_t directive = out.find("connect-src ", meta);
  if (directive == std::string::npos) return out;
  std::string sources;
  for (const auto& origin : origins) {
    const auto checked = studio_origin(origin);
    if (!checked) continue;
    const bool secure = checked->rfind("https://", 0) == 0;
    const std::string socket = (secure ? "wss" : "ws") + checked->substr(checked->find("://"));
    sources += *checked + " " + socket + " ";
  }
  out.insert(directive + std::string_view("connect-src ").size(), sources);
  return out;
}

}  // namespace nuvora::policy
