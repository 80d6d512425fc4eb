/*
 * Builds the server's vendor settings from a config file and the environment, and reports what
 * they switch on. Two tables drive the work: one gives each setting its kind, fallback and
 * meaning, the other ties each studio flag to the settings it needs. load_settings finds the file,
 * checks its owner and mode, parses it line by line and then lays the environment over it; both
 * sources pass their non-empty values through check_setting. Problems in the file travel as
 * std::runtime_error up to load_settings, which turns them into an error text. The queries and
 * reports work from the stored values and the two tables.
 */
#include "config/vendor_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "outbound/url.h"

namespace nuvora {
namespace {

using K = SettingKind;

// A key must be listed here to be accepted from the file or looked up in the environment. The kind
// selects the test in check_setting; the fallback is handed out by get but does not make has true,
// so a default alone never counts as configured.
const std::vector<SettingRule> kSettings = {
    {"decart.api_key", K::secret, "", "Decart API key (realtime video; the studio gets short-lived client tokens)"},
    {"decart.base_url", K::url, "https://api.decart.ai", "Decart API address"},
    {"fal.key", K::secret, "", "fal API key (live avatar, proxy, talking video)"},
    {"fal.live_model", K::text, "", "fal realtime endpoint the live engine uses (falLiveModel)"},
    {"fal.queue_url", K::url, "https://queue.fal.run", "fal queue address (talking video)"},
    {"fal.run_url", K::url, "https://fal.run", "fal synchronous run address (avatar description, anchor)"},
    {"fal.rest_url", K::url, "https://rest.fal.ai", "fal REST address (realtime tokens)"},
    {"fal.describe_model", K::text, "fal-ai/any-llm/vision", "fal model that describes an avatar portrait"},
    {"fal.vision_llm", K::text, "google/gemini-flash-1.5", "language model the describe model runs"},
    {"fal.anchor_model", K::text, "fal-ai/nano-banana/edit", "fal image-editing model that builds the Eden anchor"},
    {"fal.video_time_limit", K::seconds, "600", "longest wait for a talking video, in seconds"},
    {"fal.poll_interval", K::seconds, "2", "pause between talking-video status checks, in seconds"},
    {"simli.api_key", K::secret, "", "Simli API key (30 fps talking avatar)"},
    {"simli.face_id", K::text, "", "Simli face used when the studio names none"},
    {"simli.base_url", K::url, "https://api.simli.ai", "Simli API address"},
    {"elevenlabs.api_key", K::secret, "", "ElevenLabs API key (speech, live voice conversion, voice cloning)"},
    {"elevenlabs.voice_id", K::text, "21m00Tcm4TlvDq8ikWAM", "ElevenLabs voice used when the studio names none"},
    {"elevenlabs.base_url", K::url, "https://api.elevenlabs.io", "ElevenLabs API address"},
    {"cartesia.api_key", K::secret, "", "Cartesia API key (speech)"},
    {"cartesia.voice_id", K::text, "694f9389-aac1-45b6-b726-9d9369183238", "Cartesia voice used when none is named"},
    {"cartesia.model", K::text, "sonic-2", "Cartesia speech model"},
    {"cartesia.version", K::text, "2025-04-16", "Cartesia-Version header"},
    {"cartesia.base_url", K::url, "https://api.cartesia.ai", "Cartesia API address"},
    {"openai.api_key", K::secret, "", "OpenAI API key (translation, speech, speech recognition)"},
    {"openai.text_model", K::text, "gpt-4o-mini", "OpenAI model that translates"},
    {"openai.speech_model", K::text, "gpt-4o-mini-tts", "OpenAI speech model"},
    {"openai.transcribe_model", K::text, "gpt-4o-mini-transcribe", "OpenAI model that transcribes Avatar Voice"},
    {"openai.base_url", K::url, "https://api.openai.com", "OpenAI API address"},
    {"gemini.api_key", K::secret, "", "Google Gemini API key (translation)"},
    {"gemini.model", K::text, "gemini-2.0-flash", "Gemini model that translates"},
    {"gemini.base_url", K::url, "https://generativelanguage.googleapis.com", "Gemini API address"},
    {"personalive.url", K::url, "", "your PersonaLive GPU worker (1080p GPU WebRTC and frame relay)"},
    {"seed_vc.url", K::url, "", "your Seed-VC voice conversion worker"},
    {"transcription.url", K::url, "",
     "an OpenAI-compatible speech-to-text service used for Avatar Voice instead of OpenAI (e.g. Groq's "
     "https://api.groq.com/openai, or a whisper server on this machine)"},
    {"transcription.api_key", K::secret, "", "API key of that speech-to-text service, if it needs one"},
    {"transcription.model", K::text, "whisper-1", "model name that service is asked for"},
    {"limits.vendor_time_limit", K::seconds, "60", "time limit of one vendor request, in seconds"},
    {"limits.transcription_time_limit", K::seconds, "15", "time limit of transcribing one phrase, in seconds"},
};

// The third field, and the fifth where given, must be keys of kSettings, since loading stores no
// others and the flag would stay off. The flag texts are the field names providers puts in its
// JSON.
const std::vector<ServiceSpec> kServices = {
    {"decart", "Decart", "decart.api_key", "Cloud HD Live through Decart (POST /api/decart/token)"},
    {"openai", "OpenAI", "openai.api_key",
     "translation, speech and speech recognition (/api/translate/speech, /api/voices/preview, /ws/recognize)"},
    {"gemini", "Gemini", "gemini.api_key", "translation (/api/translate/speech)"},
    {"cartesia", "Cartesia", "cartesia.api_key", "speech (/api/voices/preview, /api/translate/speech)"},
    {"elevenlabs", "ElevenLabs", "elevenlabs.api_key",
     "speech, live voice conversion, voice cloning (/api/voice/speech-to-speech, /api/voices/register)"},
    {"fal", "fal", "fal.key",
     "Cloud HD Live through fal, cloud talking video (/api/fal/*, /api/talking-video/generate)"},
    // The studio names no face, so Simli is only usable with one chosen here.
    {"simli", "Simli", "simli.api_key", "Simli 30 fps live avatar (/api/simli/token)", "simli.face_id"},
    {"personalive", "PersonaLive", "personalive.url", "1080p GPU WebRTC worker (/api/personalive/session)"},
    {"seedVc", "Seed-VC", "seed_vc.url", "the Seed-VC flag of the studio"},
};

// Carriage return counts as blank so that a file with CRLF line ends parses the same; std::getline
// has already taken the line feed. Text of blanks alone gives an empty string.
std::string trim_text(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Strips one matching pair of quotes, which lets a value keep blanks at its ends because trimming
// happens before this. A lone quote or a mismatched pair is left as it is, and only the outer pair
// goes.
std::string unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string mode_text(mode_t mode) {
  char text[8];
  // The mask leaves at most four octal digits, so the text and its final zero fit in the buffer. A
  // mode of 0644 prints as 0644, without the file type bits.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Reads the file through one descriptor so the permissions checked are those of what is read.
// Opened without blocking: opening a FIFO for reading would wait for a writer, and start-up with it.
std::string read_private_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic link,
  // which gets its own message below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) throw std::runtime_error(path + " is a symbolic link; point --config at the file itself");
    throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    throw std::runtime_error(path + " is not a regular file");
  }
  // The real user id is compared, so a file owned by anybody else is refused even if its mode is
  // strict.
  if (info.st_uid != getuid()) {
    close(fd);
    throw std::runtime_error(path + " belongs to another user; the vendor keys must be in a file of your own");
  }
  // No group or other bit may be set: 0600 & 077 is 0 and passes, while 0640 & 077 is 040 and is
  // refused. The message prints the mode found and the command that corrects it.
  if ((info.st_mode & 077) != 0) {
    close(fd);
    throw std::runtime_error(path + " can be read or changed by other users (mode " + mode_text(info.st_mode) +
                             "); it holds vendor keys, so run: chmod 600 " + path);
  }
  if (info.st_size > 1024 * 1024) {
    close(fd);
    throw std::runtime_error(path + " is larger than 1 MiB; it should only hold settings");
  }
  std::string text;
  char chunk[4096];
  // A read may return fewer bytes than asked, so the loop runs until read gives 0, the end of the
  // file. An interrupted call is repeated, and the descriptor is closed on the error path too.
  for (;;) {
    const auto n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

const std::vector<SettingRule>& setting_rules() { return kSettings; }
const std::vector<ServiceSpec>& service_specs() { return kServices; }

// Returns a pointer into the static table, so callers may keep it and must not free it; null means
// the key is unknown.
const SettingRule* find_setting(std::string_view key) {
  for (const auto& rule : kSettings) {
    if (rule.key == key) return &rule;
  }
  return nullptr;
}

std::string env_name(std::string_view key) {
  std::string name = "NUVORA_";
  // The dot becomes an underscore and existing underscores stay, so elevenlabs.voice_id gives
  // NUVORA_ELEVENLABS_VOICE_ID. The cast to unsigned char is needed because toupper is undefined
  // for negative values.
  for (char c : key) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // The prefix alone would also match a name such as 127.example.com, so the host may hold nothing
  // but digits and dots.
  return host.substr(0, 4) == "127." && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The reasons are fixed texts that never quote the value, so a secret cannot reach an error
// message through them. Callers put the setting's name in front.
std::string check_setting(const SettingRule& rule, const std::string& value) {
  switch (rule.kind) {
    case SettingKind::url: {
      const auto url = parse_url(value);
      if (!url) return "needs an http:// or https:// address";
      if (url->scheme != "https" && !is_loopback_host(url->host))
        return "needs https:// (plain http is only allowed for loopback addresses)";
      return {};
    }
    case SettingKind::seconds: {
      unsigned seconds = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // The end check refuses trailing text, so "60s" fails although 60 was read. from_chars takes
      // no sign for an unsigned number and reports overflow through ec, which leaves 1 to 3600 as
      // the accepted range.
      if (ec != std::errc{} || end != value.data() + value.size() || seconds == 0 || seconds > 3600)
        return "needs a whole number of seconds from 1 to 3600";
      return {};
    }
    case SettingKind::secret:
    case SettingKind::text:
      for (unsigned char c : value) {
        if (c < ' ' || c == 0x7f) return "holds a control character";
      }
      return {};
  }
  return {};
}

// A stored value wins even if it is empty; the fallback applies only when the key was never
// stored. An unknown key gives an empty string.
std::string VendorSettings::get(std::string_view key) const {
  if (const auto it = values_.find(key); it != values_.end()) return it->second;
  const auto* rule = find_setting(key);
  return rule != nullptr ? std::string(rule->fallback) : std::string();
}

bool VendorSettings::has(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() && !it->second.empty();
}

void VendorSettings::set(std::string_view key, std::string value) { values_[std::string(key)] = std::move(value); }

// A service with a second setting needs both: simli.api_key without simli.face_id leaves simli
// off. An unknown flag is false.
bool VendorSettings::enabled(std::string_view flag) const {
  for (const auto& service : kServices) {
    if (service.flag == flag) return has(service.setting) && (service.also.empty() || has(service.also));
  }
  return false;
}

nlohmann::json VendorSettings::providers() const {
  nlohmann::json flags = nlohmann::json::object();
  for (const auto& service : kServices) flags[std::string(service.flag)] = enabled(service.flag);
  if (has("fal.live_model")) flags["falLiveModel"] = get("fal.live_model");
  return flags;
}

std::vector<std::string> VendorSettings::secret_values() const {
  std::vector<std::string> secrets;
  for (const auto& rule : kSettings) {
    // The has test keeps empty strings out of the list, since a scrubber searching for an empty
    // text would match everywhere.
    if (rule.kind == SettingKind::secret && has(rule.key)) secrets.push_back(get(rule.key));
  }
  return secrets;
}

std::vector<std::string> VendorSettings::configured_names() const {
  std::vector<std::string> names;
  for (const auto& rule : kSettings) {
    if (has(rule.key)) names.emplace_back(rule.key);
  }
  return names;
}

// Keys are the section and the name joined by a dot: `key = x` under [fal] sets fal.key, and so
// does `fal.key = x` before any section. A repeated key takes the later value. Lines before a
// faulty one are already stored in `into` when the exception leaves, so the caller must drop it
// then.
void parse_settings_text(const std::string& text, VendorSettings& into) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  unsigned number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::string content = trim_text(line);
    if (content.empty() || content[0] == '#' || content[0] == ';') continue;
    if (content.front() == '[') {
      if (content.back() != ']') throw std::runtime_error(where + "a section header looks like [fal]");
      section = trim_text(std::string_view(content).substr(1, content.size() - 2));
      continue;
    }
    // Only the first equals sign splits the line, so a value may contain more of them.
    const auto eq = content.find('=');
    if (eq == std::string::npos) throw std::runtime_error(where + "expected name = value");
    const std::string name = trim_text(std::string_view(content).substr(0, eq));
    const std::string key = section.empty() ? name : section + "." + name;
    const auto* rule = find_setting(key);
    if (rule == nullptr) throw std::runtime_error(where + "unknown setting " + key);
    std::string value = unquote(trim_text(std::string_view(content).substr(eq + 1)));
    // A name left blank counts as not given: the fallback stays in force, and no check runs that
    // would refuse an empty address.
    if (value.empty()) continue;
    if (auto reason = check_setting(*rule, value); !reason.empty())
      throw std::runtime_error(where + key + " " + reason);
    into.set(key, std::move(value));
  }
}

EnvLookup process_env() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string default_config_path(const EnvLookup& env) {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried next. With
  // neither usable the result is empty, which load_settings treats as no file.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    return *xdg + "/nuvora/server.conf";
  if (auto home = env("HOME"); home && !home->empty()) return *home + "/.config/nuvora/server.conf";
  return {};
}

LoadedSettings load_settings(const std::optional<std::string>& explicit_path, const EnvLookup& env) {
  LoadedSettings result;
  VendorSettings settings;
  std::string path = explicit_path.value_or(default_config_path(env));
  try {
    struct stat info {};
    // lstat looks at a link itself instead of its target, so a symbolic link counts as present and
    // goes on to read_private_file, which refuses it with a clearer message.
    const bool present = !path.empty() && lstat(path.c_str(), &info) == 0;
    if (explicit_path && !present) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (present && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
      throw std::runtime_error(path + " is not a regular file");
    if (present) {
      parse_settings_text(read_private_file(path), settings);
      result.source = path;
    }
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    // Parser messages start with "line " and lack the path, so it is added here; the other
    // messages already name it.
    result.error = message.rfind("line ", 0) == 0 ? path + ", " + message : message;
    return result;
  }
  for (const auto& rule : kSettings) {
    auto value = env(env_name(rule.key));
    // An environment variable that is set but empty does not erase the value from the file.
    if (!value || value->empty()) continue;
    if (auto reason = check_setting(rule, *value); !reason.empty()) {
      result.error = env_name(rule.key) + " " + reason;
      return result;
    }
    settings.set(rule.key, std::move(*value));
  }
  // Settings are handed over only once both sources have passed, so a result with an error has
  // none.
  result.settings = std::move(settings);
  return result;
}

// The first enabled service wins, so the order of these tests must follow the studio's own.
std::string go_live_engine(const VendorSettings& settings) {
  // The studio's engine order: the GPU worker, Simli, Decart, fal, else its own Demo Preview.
  // Named by setting, never by value.
  if (settings.enabled("personalive")) return "the GPU worker of personalive.url (PersonaLive)";
  if (settings.enabled("simli")) return "Simli (live avatar)";
  if (settings.enabled("decart")) return "Decart (Cloud HD Live)";
  if (settings.enabled("fal")) {
    return std::string("fal (Cloud HD Live, ") +
           (settings.has("fal.live_model") ? "the model of fal.live_model" : "vast/eden-live-14b-video") + ")";
  }
  return "Demo Preview (no cloud live engine is configured)";
}

// Prints names and variable names only, never a value. With neither Simli setting given, its line
// ends in "-- set simli.api_key or NUVORA_SIMLI_API_KEY, and simli.face_id or
// NUVORA_SIMLI_FACE_ID".
std::string describe_settings(const VendorSettings& settings, const std::string& source) {
  std::ostringstream out;
  out << "config file: " << (source.empty() ? "none found" : source) << "\n";
  const auto names = settings.configured_names();
  out << "settings given (values not shown):";
  if (names.empty()) out << " none";
  out << "\n";
  for (const auto& name : names) out << "  " << name << " (" << env_name(name) << ")\n";
  out << "studio features:\n";
  for (const auto& service : kServices) {
    const bool on = settings.enabled(service.flag);
    out << "  " << (on ? "[on]  " : "[off] ") << service.flag << ": " << service.features;
    if (!on) {
      // Only what is missing: a set key is not asked for again.
      std::vector<std::string_view> missing;
      if (!settings.has(std::string(service.setting))) missing.push_back(service.setting);
      if (!service.also.empty() && !settings.has(std::string(service.also))) missing.push_back(service.also);
      for (std::size_t i = 0; i < missing.size(); ++i)
        out << (i == 0 ? " -- set " : ", and ") << missing[i] << " or " << env_name(missing[i]);
    }
    out << "\n";
  }
  if (settings.has("fal.live_model")) out << "  falLiveModel is set\n";
  out << "Go Live uses: " << go_live_engine(settings) << "\n";
  return out.str();
}

}  // namespace nuvora
