// The Nuvora Microphone against a real PulseAudio the test starts: a crash's leftovers removed at
// start, the sink and source made over /ws/microphone, a known tone played into the sink and
// recorded from the source (level and duration), and both gone when the studio closes its socket
// or the server stops; the user's own microphone mixed in only when asked. Also what is said
// without pactl or without a sound server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "microphone/virtual_microphone.h"
#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

namespace fs = std::filesystem;

TEST(NuvoraModules, FindsOnlyTheModulesThatMakeNuvorasDevices) {
  const std::string listing =
      "0\tmodule-native-protocol-unix\tsocket=/tmp/x/native\t\n"
      "7\tmodule-null-sink\tsink_name=nuvora_voice sink_properties=\"device.description='Nuvora Voice'\"\t\n"
      "8\tmodule-remap-source\tmaster=nuvora_voice.monitor source_name=nuvora_microphone\t\n"
      "9\tmodule-null-sink\tsink_name=nuvora_voice2\t\n"
      "10\tmodule-remap-source\tmaster=nuvora_voice.monitor source_name=mine\t\n"
      "x\tmodule-null-sink\tsink_name=nuvora_voice\t\n";
  EXPECT_EQ(nuvora_module_ids(listing), (std::vector<std::string>{"7", "8"}));
}

TEST(NuvoraModules, SaysWhatIsMissing) {
  VirtualMicrophone without_pactl([](const std::vector<std::string>&) { return std::nullopt; });
  auto outcome = without_pactl.turn_on();
  EXPECT_EQ(outcome.code, "no-pactl");
  EXPECT_NE(outcome.message.find("pulseaudio-utils"), std::string::npos);

  VirtualMicrophone without_server([](const std::vector<std::string>&) { return ProgramResult{1, ""}; });
  outcome = without_server.turn_on();
  EXPECT_EQ(outcome.code, "no-server");
  EXPECT_FALSE(without_server.is_on());
}

class PulseServer {
 public:
  PulseServer() : dir_(fs::temp_directory_path() / ("nuvora-pulse-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    ::setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (dir_ / "native").string()).c_str(), 1);
    const std::string load = "--load=module-native-protocol-unix socket=" + (dir_ / "native").string();
    thread_ = std::thread([this, load] {
      run_program({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--use-pid-file=no", load});
    });
    ready_ = wait_until(
        [] {
          const auto info = pactl({"info"});
          return info && info->exit_code == 0;
        },
        std::chrono::seconds(10));
  }
  ~PulseServer() {
    run_program({"pactl", "exit"});
    thread_.join();
    ::unsetenv("PULSE_SERVER");
    fs::remove_all(dir_);
  }
  bool ready() const { return ready_; }
  static std::optional<ProgramResult> pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    return run_program(args);
  }
  static std::string modules() { return pactl({"list", "short", "modules"}).value_or(ProgramResult{}).output; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::thread thread_;
  bool ready_ = false;
};

// A 16-bit mono WAV: 1 s of a 440 Hz tone at half scale.
void write_tone(const fs::path& file, int rate = 16000) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate));
  std::ofstream out(file, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

TEST(NuvoraMicrophone, CallAppsHearWhatIsPlayedIntoItsSinkAndItGoesAwayWithTheStudio) {
  PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  // What a crashed run would have left, beside a sink of the user's own.
  ASSERT_TRUE(PulseServer::pactl({"load-module", "module-null-sink", "sink_name=nuvora_voice"}));
  ASSERT_TRUE(PulseServer::pactl({"load-module", "module-null-sink", "sink_name=users_own"}));

  auto server = std::make_unique<TestServer>();
  ASSERT_TRUE(wait_until([] { return PulseServer::modules().find("nuvora_voice") == std::string::npos; },
                         std::chrono::seconds(5)));
  EXPECT_NE(PulseServer::modules().find("sink_name=users_own"), std::string::npos);

  {
    WsClient studio(server->port(), server->token(), std::string("http://127.0.0.1:4173"), "/ws/microphone");
    studio.send({{"type", "on"}});
    const auto reply = studio.next_json(std::chrono::seconds(10));
    ASSERT_EQ(reply.value("type", ""), "on") << reply.dump();
    const auto sources = PulseServer::pactl({"list", "sources"}).value_or(ProgramResult{}).output;
    EXPECT_NE(sources.find("Description: Nuvora Microphone"), std::string::npos) << sources;

    // A call app records the Nuvora Microphone while the tone plays into the Nuvora Voice sink.
    const auto tone = pulse.dir() / "tone.wav";
    write_tone(tone);
    std::string recorded;
    std::thread recorder([&] {
      recorded = run_program({"timeout", "3", "parec", "--device=nuvora_microphone", "--raw", "--format=s16le",
                              "--rate=16000", "--channels=1", "--latency-msec=20"})
                     .value_or(ProgramResult{})
                     .output;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // parec connected before the tone
    const auto played = run_program({"paplay", "--device=nuvora_voice", tone.string()});
    recorder.join();
    ASSERT_TRUE(played && played->exit_code == 0);
    const auto* samples = reinterpret_cast<const std::int16_t*>(recorded.data());
    const std::size_t count = recorded.size() / 2;
    // An idle null sink's monitor gives nothing, so the recording holds about the tone (1 s) and no more.
    ASSERT_GE(count, 15000u) << "parec recorded " << count << " samples";
    // Loud 20 ms blocks: the tone's length; their RMS: the tone's level (half scale: 0.354).
    std::size_t loud_blocks = 0;
    double loud_power = 0;
    for (std::size_t at = 0; at + 320 <= count; at += 320) {
      double power = 0;
      for (std::size_t i = at; i < at + 320; ++i) power += (samples[i] / 32768.0) * (samples[i] / 32768.0);
      power /= 320;
      if (power > 0.01) {
        ++loud_blocks;
        loud_power += power;
      }
    }
    EXPECT_NEAR(loud_blocks * 0.02, 1.0, 0.1);
    EXPECT_NEAR(std::sqrt(loud_power / std::max<std::size_t>(1, loud_blocks)), 0.354, 0.03);
  }
  // The studio's socket closed: the devices are gone.
  EXPECT_TRUE(
      wait_until([] { return PulseServer::modules().find("nuvora_") == std::string::npos; }, std::chrono::seconds(5)))
      << PulseServer::modules();

  // On again, then the server stops: gone as well.
  auto studio = std::make_unique<WsClient>(server->port(), server->token(), std::string("http://127.0.0.1:4173"),
                                           "/ws/microphone");
  studio->send({{"type", "on"}});
  ASSERT_EQ(studio->next_json(std::chrono::seconds(10)).value("type", ""), "on");
  ASSERT_NE(PulseServer::modules().find("nuvora_microphone"), std::string::npos);
  server.reset();
  EXPECT_EQ(PulseServer::modules().find("nuvora_"), std::string::npos) << PulseServer::modules();
  EXPECT_NE(PulseServer::modules().find("users_own"), std::string::npos);
}

// RMS of what a call app records from the Nuvora Microphone for `seconds`.
double recorded_level(double seconds) {
  const auto out = run_program({"timeout", std::to_string(seconds), "parec", "--device=nuvora_microphone", "--raw",
                                "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=20"})
                       .value_or(ProgramResult{})
                       .output;
  const auto* samples = reinterpret_cast<const std::int16_t*>(out.data());
  const std::size_t count = out.size() / 2;
  // The first 300 ms hold what the loopback buffered before; the level is of the rest.
  double power = 0;
  std::size_t used = 0;
  for (std::size_t i = std::min<std::size_t>(count, 4800); i < count; ++i, ++used)
    power += (samples[i] / 32768.0) * (samples[i] / 32768.0);
  return used ? std::sqrt(power / static_cast<double>(used)) : -1;
}

TEST(NuvoraMicrophone, MixesTheUsersOwnMicrophoneInOnlyWhenAsked) {
  PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  // The user's microphone: a steady tone, the system's default input.
  ASSERT_TRUE(PulseServer::pactl({"load-module", "module-sine-source", "source_name=users_mic", "frequency=440"}));
  ASSERT_EQ(PulseServer::pactl({"set-default-source", "users_mic"}).value_or(ProgramResult{}).exit_code, 0);
  TestServer server;
  WsClient studio(server.port(), server.token(), std::string("http://127.0.0.1:4173"), "/ws/microphone");
  studio.send({{"type", "mix"}, {"on", true}});
  EXPECT_EQ(studio.next_json(std::chrono::seconds(10)).value("error", ""), "refused");  // not on yet
  studio.send({{"type", "on"}});
  ASSERT_EQ(studio.next_json(std::chrono::seconds(10)).value("type", ""), "on");
  EXPECT_LT(recorded_level(1.2), 0.01);  // Avatar Voice only: silence while it says nothing

  studio.send({{"type", "mix"}, {"on", true}});
  ASSERT_EQ(studio.next_json(std::chrono::seconds(10)).value("type", ""), "mix");
  EXPECT_GT(recorded_level(1.2), 0.05);

  studio.send({{"type", "mix"}, {"on", false}});
  ASSERT_EQ(studio.next_json(std::chrono::seconds(10)).value("type", ""), "mix");
  EXPECT_LT(recorded_level(1.2), 0.01);
  EXPECT_EQ(PulseServer::modules().find("module-loopback"), std::string::npos);
}

}  // namespace
}  // namespace nuvora::test
