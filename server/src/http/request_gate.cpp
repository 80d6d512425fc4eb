#include "http/request_gate.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <charconv>

namespace nuvora {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Splits "name:port" / "[v6]:port"; nothing when the port is missing or not a number.
std::optional<std::pair<std::string, std::uint16_t>> split_host(std::string_view host) {
  const auto colon = host.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == host.size()) return std::nullopt;
  std::string_view name = host.substr(0, colon);
  const std::string_view port_text = host.substr(colon + 1);
  std::uint16_t port = 0;
  auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || ptr != port_text.data() + port_text.size()) return std::nullopt;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  } else if (name.find(':') != std::string_view::npos) {
    return std::nullopt;  // a bare IPv6 address must be bracketed
  }
  return std::pair{lower(name), port};
}

}  // namespace

AccessPolicy make_access_policy(const std::string& bind_host, std::uint16_t port,
                                const std::vector<std::string>& extra_origins, bool dev) {
  AccessPolicy policy;
  policy.port = port;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(bind_host, ec);
  policy.ip_literal_hosts = !ec && !address.is_loopback();
  policy.origins = default_origins();
  std::vector<std::string> more = extra_origins;
  if (dev) more.insert(more.begin(), dev_origins().begin(), dev_origins().end());
  for (const auto& origin : more) {
    if (std::find(policy.origins.begin(), policy.origins.end(), origin) == policy.origins.end())
      policy.origins.push_back(origin);
  }
  return policy;
}

bool host_allowed(const AccessPolicy& policy, std::string_view host_header) {
  if (!policy.names.empty()) {
    const std::string host = lower(host_header);
    if (std::find(policy.names.begin(), policy.names.end(), host) != policy.names.end()) return true;
  }
  const auto parts = split_host(host_header);
  if (!parts || parts->second != policy.port) return false;
  const std::string& name = parts->first;
  if (name == "localhost") return true;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(name, ec);
  // Loopback is all of 127.0.0.0/8 and ::1, whichever of them the server listens on.
  if (!ec && address.is_loopback()) return true;
  return policy.ip_literal_hosts && !ec;
}

OriginVerdict check_origin(const AccessPolicy& policy, std::optional<std::string_view> origin) {
  if (!origin) return OriginVerdict::absent;
  const bool listed = std::any_of(policy.origins.begin(), policy.origins.end(),
                                  [&](const std::string& allowed) { return allowed == *origin; });
  return listed ? OriginVerdict::allowed : OriginVerdict::refused;
}

bool bearer_matches(std::string_view authorization, std::string_view token) {
  constexpr std::string_view scheme = "Bearer ";
  if (token.empty() || authorization.size() != scheme.size() + token.size()) return false;
  if (lower(authorization.substr(0, scheme.size())) != "bearer ") return false;
  const std::string_view given = authorization.substr(scheme.size());
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

namespace {

// The entries of a comma-separated header, blanks trimmed.
template <typename F>
void for_each_protocol(std::string_view protocols, F visit) {
  while (!protocols.empty()) {
    const auto comma = protocols.find(',');
    std::string_view item = protocols.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (!item.empty() && visit(item)) return;
    if (comma == std::string_view::npos) return;
    protocols.remove_prefix(comma + 1);
  }
}

}  // namespace

bool ws_protocols_carry_token(std::string_view protocols, std::string_view token) {
  bool found = false;
  for_each_protocol(protocols, [&](std::string_view item) {
    if (!item.starts_with(kTokenProtocolPrefix)) return false;
    // The same constant-time comparison as the bearer header.
    found = bearer_matches("Bearer " + std::string(item.substr(kTokenProtocolPrefix.size())), token);
    return found;
  });
  return found;
}

std::string ws_answer_protocol(std::string_view protocols, std::string_view wanted) {
  std::string answer;
  for_each_protocol(protocols, [&](std::string_view item) {
    if (item == wanted) {
      answer = item;
      return true;
    }
    if (answer.empty() && item.starts_with(kTokenProtocolPrefix)) answer = item;
    return false;
  });
  return answer;
}

}  // namespace nuvora
