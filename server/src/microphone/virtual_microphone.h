#pragma once
// "Nuvora Microphone": a null sink that Avatar Voice plays into ("Nuvora Voice") and a source
// remapped from its monitor that call apps list as "Nuvora Microphone", made and removed with
// pactl (PulseAudio, or PipeWire's pulse server). The user's own microphone can be mixed in (a
// loopback from the default source into the sink). Modules named for Nuvora that a crash left
// behind are removed at the next start.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "microphone/run_program.h"

namespace nuvora {

inline constexpr const char* kVoiceSink = "nuvora_voice";
inline constexpr const char* kMicrophoneSource = "nuvora_microphone";

struct MicrophoneOutcome {
  std::string code;  // empty: done; "no-pactl", "no-server", "refused"
  std::string message;
};

// The indexes of the modules in `pactl list short modules` output that make a Nuvora device.
std::vector<std::string> nuvora_module_ids(const std::string& listing);

class VirtualMicrophone {
 public:
  using Pactl = std::function<std::optional<ProgramResult>(const std::vector<std::string>& args)>;
  // Default: the pactl on PATH, for the user's own sound server.
  explicit VirtualMicrophone(Pactl pactl = {});

  MicrophoneOutcome turn_on();
  // Mixes the user's own microphone (the default source) into the sink, or stops mixing it.
  MicrophoneOutcome set_mix(bool on);
  bool is_mixing() const;
  void turn_off();
  // Removes Nuvora's modules left by an earlier run; how many there were.
  std::size_t remove_leftovers();
  bool is_on() const;

 private:
  MicrophoneOutcome check_server();
  std::optional<std::string> load(const std::vector<std::string>& args, std::string& error);

  Pactl pactl_;
  mutable std::mutex mutex_;
  std::vector<std::string> loaded_;
  std::string mix_;  // the loopback module that mixes the user's microphone in
};

}  // namespace nuvora
