#include "shell/qt/engine_flags.h"

#include <optional>
#include <vector>

namespace nuvora::shell {

namespace {

struct Token {
  std::size_t begin;
  std::size_t end;
};

// Space-separated, as Qt splits the variable.
std::vector<Token> tokens_of(std::string_view flags) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < flags.size()) {
    while (i < flags.size() && flags[i] == ' ') ++i;
    const std::size_t begin = i;
    while (i < flags.size() && flags[i] != ' ') ++i;
    if (i > begin) tokens.push_back({begin, i});
  }
  return tokens;
}

// The value of `--<list>=...` when `token` is that switch.
std::optional<std::string_view> list_value(std::string_view token, std::string_view list) {
  if (!token.starts_with("--") || !token.substr(2).starts_with(list)) return std::nullopt;
  const std::string_view rest = token.substr(2 + list.size());
  if (!rest.starts_with('=')) return std::nullopt;
  return rest.substr(1);
}

// Entries may carry a field trial ("Name<Trial") or parameters ("Name:key/value").
bool names(std::string_view value, std::string_view feature) {
  std::size_t i = 0;
  while (i <= value.size()) {
    const std::size_t comma = std::min(value.find(',', i), value.size());
    const std::string_view entry = value.substr(i, comma - i);
    if (entry.substr(0, entry.find_first_of("<:")) == feature) return true;
    i = comma + 1;
  }
  return false;
}

}  // namespace

std::string with_feature(std::string_view flags, std::string_view list, std::string_view feature) {
  const std::vector<Token> tokens = tokens_of(flags);
  std::optional<Token> last;  // the copy of the switch Chromium will read
  for (const Token& token : tokens) {
    const std::string_view text = flags.substr(token.begin, token.end - token.begin);
    for (std::string_view either : {std::string_view("enable-features"), std::string_view("disable-features")}) {
      const auto value = list_value(text, either);
      if (value && names(*value, feature)) return std::string(flags);
    }
    if (list_value(text, list)) last = token;
  }
  std::string out(flags);
  if (!last) {
    if (!out.empty() && out.back() != ' ') out += ' ';
    return out + "--" + std::string(list) + "=" + std::string(feature);
  }
  const bool empty_value = last->end - last->begin == 2 + list.size() + 1;
  out.insert(last->end, (empty_value ? "" : ",") + std::string(feature));
  return out;
}

std::string with_host_features(std::string_view flags) {
  const std::string audio = with_feature(flags, "disable-features", "AudioServiceOutOfProcess");
  return with_feature(audio, "enable-features", "RunVideoCaptureServiceInBrowserProcess");
}

}  // namespace nuvora::shell
