#pragma once
// The request-path rule the interface relies on: which asset answers a path, and with which type.

#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace nuvora::assets {

struct ServedAsset {
  Bytes bytes;
  std::string content_type;
};

struct ServeResult {
  bool found = false;
  ServedAsset asset;
  std::string error;  // "asset not found: <path>" when nothing answers
};

// Percent-decodes as UTF-8; invalid UTF-8 becomes U+FFFD and malformed escapes stay as written.
std::string percent_decode(std::string_view path);

// The type by signature (PNG, JPEG), else by the name's extension (case-insensitive), else text/html.
std::string content_type_for(std::string_view name, const Bytes& bytes);

// Trailing "/" removed, decoded, then the name, name.html, name/index.html and index.html in turn.
ServeResult serve_request_path(const AssetSource& source, std::string_view path);

}  // namespace nuvora::assets
