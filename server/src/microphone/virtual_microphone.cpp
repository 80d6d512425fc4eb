#include "microphone/virtual_microphone.h"

#include <sstream>

namespace nuvora {

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<std::string> nuvora_module_ids(const std::string& listing) {
  std::vector<std::string> ids;
  std::istringstream lines(listing);
  std::string line;
  const std::string sink = std::string("sink_name=") + kVoiceSink;
  const std::string source = std::string("source_name=") + kMicrophoneSource;
  const std::string mix = std::string("sink=") + kVoiceSink;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || !all_digits(line.substr(0, tab))) continue;
    const auto has = [&](const std::string& word) {
      const auto at = line.find(word);
      return at != std::string::npos &&
             (at + word.size() == line.size() || line[at + word.size()] == ' ' || line[at + word.size()] == '\t');
    };
    if (has(sink) || has(source) || has(mix)) ids.push_back(line.substr(0, tab));
  }
  return ids;
}

VirtualMicrophone::VirtualMicrophone(Pactl pactl) : pactl_(std::move(pactl)) {
  if (!pactl_) {
    pactl_ = [](const std::vector<std::string>& args) {
      std::vector<std::string> argv{"pactl"};
      argv.insert(argv.end(), args.begin(), args.end());
      return run_program(argv);
    };
  }
}

MicrophoneOutcome VirtualMicrophone::check_server() {
  const auto info = pactl_({"info"});
  if (!info)
    return {"no-pactl", "pactl is not installed (sudo apt install pulseaudio-utils); it makes the Nuvora Microphone"};
  if (info->exit_code != 0)
    return {"no-server",
            "No PulseAudio or PipeWire sound server answers for this user (pactl info failed); start one "
            "(for example systemctl --user start pipewire-pulse) and try again"};
  return {};
}

std::optional<std::string> VirtualMicrophone::load(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> command{"load-module"};
  command.insert(command.end(), args.begin(), args.end());
  const auto result = pactl_(command);
  const std::string id = result ? trimmed(result->output) : std::string();
  if (!result || result->exit_code != 0 || !all_digits(id)) {
    error = "The sound server refused " + args.front();
    return std::nullopt;
  }
  return id;
}

MicrophoneOutcome VirtualMicrophone::turn_on() {
  std::lock_guard lock(mutex_);
  if (!loaded_.empty()) return {"busy", "Another studio window has the Nuvora Microphone on"};
  if (auto problem = check_server(); !problem.code.empty()) return problem;
  std::string error;
  const auto sink = load({"module-null-sink", std::string("sink_name=") + kVoiceSink,
                          "sink_properties=\"device.description='Nuvora Voice'\""},
                         error);
  if (!sink) return {"refused", error};
  loaded_.push_back(*sink);
  const auto source = load(
      {"module-remap-source", std::string("master=") + kVoiceSink + ".monitor",
       std::string("source_name=") + kMicrophoneSource, "source_properties=\"device.description='Nuvora Microphone'\""},
      error);
  if (!source) {
    pactl_({"unload-module", *sink});
    loaded_.clear();
    return {"refused", error};
  }
  loaded_.push_back(*source);
  return {};
}

MicrophoneOutcome VirtualMicrophone::set_mix(bool on) {
  std::lock_guard lock(mutex_);
  if (!on) {
    if (!mix_.empty()) pactl_({"unload-module", mix_});
    mix_.clear();
    return {};
  }
  if (loaded_.empty()) return {"refused", "The Nuvora Microphone is off"};
  if (!mix_.empty()) return {};
  const auto found = pactl_({"get-default-source"});
  const std::string source = found && found->exit_code == 0 ? trimmed(found->output) : std::string();
  // A name as the sound server gives it; our own source (or sink monitor) would feed back into itself.
  const bool plain = !source.empty() && source.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789._:-@") == std::string::npos;
  if (!plain || source.find("nuvora_") != std::string::npos)
    return {"refused", "Choose your own microphone as the system's default input to mix it in"};
  std::string error;
  const auto id = load({"module-loopback", "source=" + source, std::string("sink=") + kVoiceSink, "latency_msec=40",
                        "source_dont_move=true", "sink_dont_move=true"},
                       error);
  if (!id) return {"refused", error};
  mix_ = *id;
  return {};
}

bool VirtualMicrophone::is_mixing() const {
  std::lock_guard lock(mutex_);
  return !mix_.empty();
}

void VirtualMicrophone::turn_off() {
  std::lock_guard lock(mutex_);
  if (!mix_.empty()) pactl_({"unload-module", mix_});
  mix_.clear();
  // The source first: it reads the sink's monitor.
  for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it) pactl_({"unload-module", *it});
  loaded_.clear();
}

std::size_t VirtualMicrophone::remove_leftovers() {
  std::lock_guard lock(mutex_);
  const auto listing = pactl_({"list", "short", "modules"});
  if (!listing || listing->exit_code != 0) return 0;
  auto ids = nuvora_module_ids(listing->output);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) pactl_({"unload-module", *it});
  return ids.size();
}

bool VirtualMicrophone::is_on() const {
  std::lock_guard lock(mutex_);
  return !loaded_.empty();
}

}  // namespace nuvora
