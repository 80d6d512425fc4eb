/*
 * Reduces address text to the one spelling Boost.Asio prints, so that a peer can be matched
 * against the configured proxies by plain string comparison.
 */
#include "http/forwarded_for.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace nuvora {

std::optional<std::string> normalised_address(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Overlong text is refused before a string is made of it.
  if (text.empty() || text.size() > 64) return std::nullopt;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return address.to_string();
}

bool is_trusted_proxy(const std::vector<std::string>& trusted, const std::string& peer) {
  return std::find(trusted.begin(), trusted.end(), peer) != trusted.end();
}

std::optional<std::string> forwarded_client(std::string_view header) {
  // From "a, b" this takes " b", whose space is trimmed later; a trailing comma leaves empty text
  // and so no address.
  const auto comma = header.rfind(',');
  return normalised_address(comma == std::string_view::npos ? header : header.substr(comma + 1));
}

}  // namespace nuvora
