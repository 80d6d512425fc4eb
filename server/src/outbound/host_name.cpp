#include "outbound/host_name.h"

namespace nuvora {
namespace {

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  std::size_t label = 0;
  char previous = '.';
  for (const char c : host) {
    if (c == '.') {
      if (label == 0 || previous == '-') return false;
      label = 0;
    } else if (lower_alnum(c) || c == '-') {
      if (label == 0 && c == '-') return false;
      if (++label > 63) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return label > 0 && previous != '-';
}

bool host_within(std::string_view host, std::string_view domain) {
  if (!valid_host_name(host)) return false;
  if (host == domain) return true;
  return host.size() > domain.size() + 1 && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

bool plain_id(std::string_view id, std::size_t max) {
  if (id.empty() || id.size() > max) return false;
  for (const char c : id) {
    if (!alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool model_path(std::string_view id, std::size_t max) {
  if (id.empty() || id.size() > max) return false;
  bool segment_start = true;
  for (const char c : id) {
    if (segment_start) {
      if (!alnum(c)) return false;
      segment_start = false;
    } else if (c == '/') {
      segment_start = true;
    } else if (!alnum(c) && c != '_' && c != '.' && c != '-') {
      return false;
    }
  }
  return !segment_start;
}

}  // namespace nuvora
