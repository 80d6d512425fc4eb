#include "downloads/download_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace nuvora::downloads {

namespace {

#include "downloads/hidden_code_points.inc"

// What the studio itself saves: snapshots, recordings, talking videos, speech, settings. A name
// with any other extension gets ".download", so that no extension the desktop would
// run or open as a program slips through a list of the dangerous ones.
constexpr std::array<std::string_view, 10> kStudioExtensions = {"png", "jpg", "jpeg", "webp", "webm",
                                                                "mp4", "wav", "mp3",  "ogg",  "json"};

constexpr std::array<std::string_view, 22> kReservedDevices = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Decodes one UTF-8 sequence at `i`; 0xFFFFFFFF for an invalid one (which then takes one byte).
char32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t n = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    n = 3, cp = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    n = 4, cp = lead & 0x07;
  else
    return 0xFFFFFFFF;
  if (i + n > s.size()) return 0xFFFFFFFF;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFFFFFF;
  length = n;
  return cp;
}

// Characters that change how a name reads without being seen: controls, and every default-ignorable
// and format character of the Unicode data (bidirectional controls, zero-width characters, the
// byte-order mark, variation selectors, tag characters, the Hangul filler, the soft hyphen…).
bool hidden(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFFFFFF) return true;
  return std::any_of(kHiddenRanges.begin(), kHiddenRanges.end(),
                     [cp](const auto& range) { return cp >= range.first && cp <= range.second; });
}

// Line and paragraph separators break a name across lines in a file manager.
bool separator(char32_t cp) { return cp == 0x2028 || cp == 0x2029; }

bool reserved(char c) { return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*'; }

bool blank_or_dot(char c) { return c == '.' || c == ' '; }

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Cuts at most `max` bytes from the end of `text` without splitting a UTF-8 sequence.
std::string utf8_prefix(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::size_t extension_dot(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    std::size_t length = 1;
    const char32_t cp = decode(suggested, i, length);
    if (!hidden(cp) && !separator(cp)) {
      const std::string_view piece = suggested.substr(i, length);
      name += piece.size() == 1 && reserved(piece[0]) ? std::string("_") : std::string(piece);
    }
    i += length;
  }
  const auto first = std::find_if_not(name.begin(), name.end(), blank_or_dot);
  name.erase(name.begin(), first);
  while (!name.empty() && blank_or_dot(name.back())) name.pop_back();
  if (name.empty()) return "download";

  const std::size_t dot = extension_dot(name);
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);  // with its dot
  // "CON.txt" and "nul" name devices on Windows, whatever follows the stem.
  const std::string device = upper(stem.substr(0, stem.find('.')));
  if (std::find(kReservedDevices.begin(), kReservedDevices.end(), device) != kReservedDevices.end()) stem = "_" + stem;
  if (extension.size() > 32) {  // no extension, only a dot in a long name
    stem += extension;
    extension.clear();
  }
  // Decided on the cleaned name, so nothing hidden can make "evil.desktop" look like another ending.
  // A name without one stays as it is: nothing opens it as a program by its name.
  if (!extension.empty() && std::find(kStudioExtensions.begin(), kStudioExtensions.end(), lower(extension.substr(1))) ==
                                kStudioExtensions.end())
    extension += ".download";
  return utf8_prefix(stem, kMaxNameBytes - extension.size()) + extension;
}

std::string free_download_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const std::size_t dot = extension_dot(name);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  for (unsigned n = 1;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    std::string candidate = utf8_prefix(stem, kMaxNameBytes - extension.size() - suffix.size()) + suffix + extension;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace nuvora::downloads
