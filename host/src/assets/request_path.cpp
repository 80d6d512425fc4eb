#include "assets/request_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace nuvora::assets {

namespace {

constexpr std::string_view kEntryDocument = "index.html";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Utf8Step {
  std::size_t length;  // bytes consumed
  bool valid;          // false: those bytes are one maximal invalid subpart, shown as one U+FFFD
};

// One step of lossy UTF-8 decoding at `i` (the "maximal subpart" rule of the Unicode standard).
Utf8Step utf8_step(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const bool in_range = i + k < s.size() && (k == 1 ? byte(i + k) >= low && byte(i + k) <= high
                                                      : byte(i + k) >= 0x80 && byte(i + k) <= 0xBF);
    if (!in_range) return {k, false};
  }
  return {length, true};
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out.append(kReplacement);
    }
    i += step.length;
  }
  return out;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

bool starts_with_bytes(const Bytes& bytes, std::initializer_list<unsigned char> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(path[i]);
  }
  return to_valid_utf8(bytes);
}

std::string content_type_for(std::string_view name, const Bytes& bytes) {
  if (starts_with_bytes(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (starts_with_bytes(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  // WebAssembly compiles while it streams in only when served as application/wasm; models and other
  // data files are plain bytes.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kByExtension{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".wasm", "application/wasm"},
      {".tflite", "application/octet-stream"},
  }};
  for (const auto& [extension, type] : kByExtension) {
    if (ends_with_ignoring_case(name, extension)) return std::string(type);
  }
  return "text/html";
}

ServeResult serve_request_path(const AssetSource& source, std::string_view path) {
  std::string_view trimmed = path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string name = percent_decode(trimmed);
  if (name.empty()) {
    name = kEntryDocument;
  } else if (name.front() == '/') {
    name.erase(0, 1);
  }

  const std::array<std::string, 4> candidates{name, name + ".html", name + "/index.html", std::string(kEntryDocument)};
  for (const std::string& candidate : candidates) {
    std::optional<Bytes> bytes = source.get("/" + candidate);
    if (!bytes) continue;
    ServeResult result{.found = true, .asset = {}, .error = {}};
    result.asset.content_type = content_type_for(name, *bytes);
    result.asset.bytes = std::move(*bytes);
    return result;
  }
  return {.found = false, .asset = {}, .error = "asset not found: " + std::string(path)};
}

}  // namespace nuvora::assets
