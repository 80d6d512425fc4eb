#pragma once
// The user's vendor accounts and GPU worker addresses: read from a config file (owner-only
// permissions) and environment variables, which override the file. Key values stay in here; what
// leaves is the provider flags, names of settings and, for redaction, the list of secret values.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora {

enum class SettingKind { secret, url, text, seconds };

struct SettingRule {
  std::string_view key;  // "section.name", as written in the file
  SettingKind kind;
  std::string_view fallback;  // used when the setting is absent
  std::string_view meaning;   // one line for --check-config and the usage text
};

// Every setting the server knows, in the order --check-config lists them.
const std::vector<SettingRule>& setting_rules();
const SettingRule* find_setting(std::string_view key);
// "fal.key" -> "NUVORA_FAL_KEY".
std::string env_name(std::string_view key);

// The nine provider flags of the studio and the setting that turns each on.
struct ServiceSpec {
  std::string_view flag;       // field of the studio's availability record
  std::string_view label;      // for messages
  std::string_view setting;    // the key or address that enables it
  std::string_view features;   // what it turns on, for --check-config
  std::string_view also = {};  // a second setting it cannot work without, if any
};
const std::vector<ServiceSpec>& service_specs();

class VendorSettings {
 public:
  // The value, or the setting's fallback when it is not set.
  std::string get(std::string_view key) const;
  // True when the setting was given a non-empty value.
  bool has(std::string_view key) const;
  void set(std::string_view key, std::string value);
  bool enabled(std::string_view flag) const;
  // The availability record of GET /api/session: nine booleans plus `falLiveModel` when set.
  nlohmann::json providers() const;
  // Every secret value that is set, for scrubbing vendor texts before they reach a reply.
  std::vector<std::string> secret_values() const;
  // Names of the settings that are set, never their values.
  std::vector<std::string> configured_names() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

struct LoadedSettings {
  std::optional<VendorSettings> settings;  // empty on error
  std::string error;
  std::string source;  // the file that was read, or empty when none
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup process_env();

// The default file: $XDG_CONFIG_HOME/nuvora/server.conf, else ~/.config/nuvora/server.conf.
std::string default_config_path(const EnvLookup& env);

// Reads `explicit_path` (which must exist) or else the default file (which may be missing), then
// the environment. A file that other users may read, or that belongs to someone else, is refused.
LoadedSettings load_settings(const std::optional<std::string>& explicit_path, const EnvLookup& env);

// Parses the text of a config file; throws std::runtime_error naming the line at fault.
void parse_settings_text(const std::string& text, VendorSettings& into);
// Checks one value for its kind; the reason it is wrong, or empty.
std::string check_setting(const SettingRule& rule, const std::string& value);

// The report of --check-config: settings that are set (names only) and what they turn on.
std::string describe_settings(const VendorSettings& settings, const std::string& source);
// The engine the studio's Go Live picks with these settings (its order: GPU worker, Simli, Decart,
// fal, else Demo Preview).
std::string go_live_engine(const VendorSettings& settings);

// True for 127.0.0.1 (and the rest of 127/8), ::1 and localhost.
bool is_loopback_host(std::string_view host);

}  // namespace nuvora
