#pragma once
// Names under which the studio's downloads are saved. The page suggests a name; what reaches the
// user's Downloads folder can neither leave it, hide as a dot file, disguise its extension with
// invisible or right-to-left characters, nor be something a file manager would run or launch.

#include <functional>
#include <string>
#include <string_view>

namespace nuvora::downloads {

// The name the page suggested, made safe: the last path component only; controls, line separators
// and every default-ignorable or format character (Unicode data) removed; no leading dots or
// blanks, no trailing dots or blanks; characters other systems reserve replaced by "_"; reserved
// device names prefixed; an extension (if any) that is not one the studio saves (png, jpg, jpeg, webp,
// webm, mp4, wav, mp3, ogg, json) followed by ".download", decided after the cleaning; at most
// kMaxNameBytes bytes; "download" when nothing is left. Invalid UTF-8 counts as control characters.
std::string clean_download_name(std::string_view suggested);

inline constexpr std::size_t kMaxNameBytes = 200;

// The first of name, "stem (1).ext", "stem (2).ext", ... that `taken` says is free.
std::string free_download_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace nuvora::downloads
