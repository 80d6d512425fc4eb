/*
 * Turns text into a checked, lower-cased Url, or nothing, and joins a base address with a path.
 * parse_url filters the raw bytes first, then lets a CURLU handle split the text and reads the
 * pieces back through part(), so later comparisons use curl's reading and not the caller's
 * spelling. join_url is plain text work and validates nothing.
 */
#include "outbound/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace nuvora {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// curl allocates the string, so it is copied and then released with curl_free. A part the URL
// lacks and a real error both come back as nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  if (text.empty() || text.size() > 8192) return std::nullopt;
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7f) return std::nullopt;  // no spaces, controls or raw non-ASCII
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  // The flag lets schemes curl does not support through the parser; the scheme test further down
  // is what limits the result to http and https.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  auto whole = part(url.get(), CURLUPART_URL);
  if (!scheme || !host || !whole || host->empty()) return std::nullopt;
  if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD)) return std::nullopt;
  // The scheme's own port when none is written, so that https://h and https://h:443 compare equal.
  const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return std::nullopt;
  Url result{lower(*scheme), lower(*host), *whole, *port};
  if (result.scheme != "http" && result.scheme != "https") return std::nullopt;
  // "[::1]" becomes "::1" here, while the normalised text keeps its brackets.
  if (result.host.size() > 2 && result.host.front() == '[' && result.host.back() == ']')
    result.host = result.host.substr(1, result.host.size() - 2);
  return result;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string out(base);
  if (!path.empty() && path.front() != '/') out += '/';
  out += path;
  return out;
}

}  // namespace nuvora
