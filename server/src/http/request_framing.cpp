#include "http/request_framing.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "text/base64.h"

namespace nuvora {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The codings of a comma-separated list, parameters cut off; empty members are skipped as lists
// allow ("chunked, ,").
std::vector<std::string_view> codings_of(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    item = trim(item.substr(0, item.find(';')));
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

std::optional<FramingRefusal> check_transfer_encoding(std::string_view codings, bool has_transfer_encoding,
                                                      bool has_content_length, unsigned version) {
  if (!has_transfer_encoding) return std::nullopt;
  // HTTP/1.0 has no transfer codings, and a length beside them says two things at once.
  if (version < 11) return FramingRefusal{400, "Transfer-Encoding needs HTTP/1.1"};
  if (has_content_length) return FramingRefusal{400, "Send either Content-Length or Transfer-Encoding, not both"};
  const auto list = codings_of(codings);
  if (list.empty() || !iequals(list.back(), "chunked"))
    return FramingRefusal{400, "A request's Transfer-Encoding must end in chunked"};
  const auto chunked = std::count_if(list.begin(), list.end(), [](auto c) { return iequals(c, "chunked"); });
  if (chunked > 1) return FramingRefusal{400, "chunked may be applied only once"};
  if (list.size() > 1) return FramingRefusal{501, "Only the chunked transfer coding is supported"};
  return std::nullopt;
}

ExpectVerdict check_expect(std::string_view expect, bool has_expect) {
  if (!has_expect) return ExpectVerdict::none;
  return iequals(trim(expect), "100-continue") ? ExpectVerdict::send_continue : ExpectVerdict::refuse;
}

std::optional<RequestTarget> split_target(std::string_view target) {
  // Origin form, and the asterisk form of "OPTIONS *".
  if ((!target.empty() && target.front() == '/') || target == "*")
    return RequestTarget{std::nullopt, std::string(target)};
  constexpr std::string_view scheme = "http://";
  if (target.size() <= scheme.size() || !iequals(target.substr(0, scheme.size()), scheme)) return std::nullopt;
  const std::string_view rest = target.substr(scheme.size());
  const auto end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  // No user information: "http://127.0.0.1:8787@evil.test/" names evil.test.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  const std::string_view after = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  std::string origin_form(after.empty() || after.front() != '/' ? "/" : "");
  origin_form += after;
  return RequestTarget{std::string(authority), std::move(origin_form)};
}

bool websocket_key_valid(std::string_view key, std::size_t count) {
  if (count != 1) return false;
  const auto size = base64_decoded_size(trim(key));
  return size && *size == 16;
}

}  // namespace nuvora
