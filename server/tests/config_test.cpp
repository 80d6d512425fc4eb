// Vendor settings: the file format, the environment over the file, the owner-only rule and the
// provider flags that follow from them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "config/vendor_settings.h"

namespace nuvora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exercises how vendor settings are loaded, overridden and reported. Each load goes through
// `load_settings`, which takes an optional path and an environment lookup and hands back settings,
// a source and an error text. Environment values come from a map captured by copy here, so the
// process's real variables play no part in the expectations, and an absent name yields `nullopt`
// while an empty value stays an empty string. The fixture's tests work on real files because
// permissions and file types matter there; the `ConfigText` tests feed text or single settings
// straight in. Loaded or hand-set values are then checked through `providers()` and
// `describe_settings`.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run in parallel, or two runs at once, out of each
    // other's files.
    dir = fs::temp_directory_path() / ("nuvora-config-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "nuvora");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Replaces the whole file on each call. The temporary stream is closed at the end of its
  // statement, so the text is on disk before the mode changes. The explicit `chmod` is needed
  // because the mode a new file gets depends on the umask. The default name is the place where the
  // default lookup finds its file.
  std::string write(const std::string& text, mode_t mode, const std::string& name = "nuvora/server.conf") {
    const auto path = (dir / name).string();
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  fs::path dir;
};

TEST_F(ConfigFile, AFileWithEveryKeyTurnsEveryFlagOn) {
  const auto path = write(R"(# every account
[decart]
api_key = dk
[fal]
key = "fk"
live_model = fal-ai/flux/realtime
[simli]
api_key = sk
face_id = face-1
[elevenlabs]
api_key = ek
[cartesia]
api_key = ck
[openai]
api_key = ok
[gemini]
api_key = gk
[personalive]
url = https://gpu.example.net
[seed_vc]
url = http://127.0.0.1:9000
)",
                          0600);
  const auto loaded = load_settings(path, env_of({}));
  ASSERT_TRUE(loaded.settings) << loaded.error;
  const auto flags = loaded.settings->providers();
  // Walks the service table rather than a fixed list, so a service added there also needs its
  // settings in the text above.
  for (const auto& service : service_specs()) EXPECT_EQ(flags[std::string(service.flag)], true) << service.flag;
  EXPECT_EQ(flags["falLiveModel"], "fal-ai/flux/realtime");
  EXPECT_EQ(loaded.settings->get("fal.key"), "fk");  // quotes are taken off

  // The report names settings and features but never a value.
  const auto report = describe_settings(*loaded.settings, loaded.source);
  EXPECT_NE(report.find("fal.key (NUVORA_FAL_KEY)"), std::string::npos);
  EXPECT_NE(report.find("[on]  seedVc"), std::string::npos);
  // The "= " in front matters: a bare search for "ok" would also hit a word such as "token".
  for (const char* value : {"dk", "fk", "sk", "ek", "ck", "ok", "gk"})
    EXPECT_EQ(report.find(std::string("= ") + value), std::string::npos);
  for (const auto& secret : loaded.settings->secret_values())
    EXPECT_EQ(report.find(" " + secret + "\n"), std::string::npos) << secret;
}

TEST_F(ConfigFile, AFileOthersMayReadOrChangeIsRefused) {
  // 0640 and 0604 let group or others read, 0620 and 0602 let them write, and 0644 lets both read;
  // one such bit is enough for refusal.
  for (const mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
    const auto path = write("[fal]\nkey = fk\n", mode);
    const auto loaded = load_settings(path, env_of({}));
    EXPECT_FALSE(loaded.settings) << std::oct << mode;
    EXPECT_NE(loaded.error.find("chmod 600 " + path), std::string::npos) << loaded.error;
    // The error may name the path but must not quote what the file holds.
    EXPECT_EQ(loaded.error.find("fk"), std::string::npos);
  }
  // Owner read-only passes too, so the rule concerns the bits of group and others, not an exact
  // 0600. This mode comes last because an ordinary user could not reopen the file for writing
  // afterwards.
  const auto path = write("[fal]\nkey = fk\n", 0400);
  EXPECT_TRUE(load_settings(path, env_of({})).settings);
}

// A FIFO (or a device) named as the config file once hung start-up in open(), waiting for a writer.
TEST_F(ConfigFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  const auto fifo = (dir / "fifo.conf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, (dir / "nuvora").string()}) {
    // Loading runs on its own thread so that a blocked `open()` shows up as a failure after five
    // seconds instead of hanging the whole test run.
    auto loading = std::async(std::launch::async, [path] { return load_settings(path, env_of({})); });
    if (loading.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "loading " << path << " is still waiting";
      // Without this, `get()` below would wait forever. `O_NONBLOCK` keeps this side from blocking
      // as well if no reader is there.
      close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the waiting open() return
    }
    const auto loaded = loading.get();
    EXPECT_FALSE(loaded.settings) << path;
    EXPECT_NE(loaded.error.find(path + " is not a regular file"), std::string::npos) << loaded.error;
  }
}

TEST_F(ConfigFile, TheDefaultFileIsOptionalButANamedOneIsNot) {
  const auto env = env_of({{"XDG_CONFIG_HOME", dir.string()}});
  EXPECT_EQ(default_config_path(env), (dir / "nuvora/server.conf").string());
  EXPECT_EQ(default_config_path(env_of({{"HOME", "/home/u"}})), "/home/u/.config/nuvora/server.conf");
  // No path is named and the directory is still empty: loading succeeds with no source and nothing
  // enabled.
  const auto nothing = load_settings(std::nullopt, env);
  ASSERT_TRUE(nothing.settings);
  EXPECT_TRUE(nothing.source.empty());
  EXPECT_FALSE(nothing.settings->enabled("fal"));
  const auto missing = load_settings((dir / "absent.conf").string(), env);
  EXPECT_FALSE(missing.settings);
  EXPECT_NE(missing.error.find("absent.conf"), std::string::npos);

  // Lands exactly where `env` points the default path, so the same call as before now finds a
  // file.
  write("[openai]\napi_key = ok\n", 0600);
  const auto found = load_settings(std::nullopt, env);
  ASSERT_TRUE(found.settings);
  EXPECT_TRUE(found.settings->enabled("openai"));
  EXPECT_EQ(found.source, (dir / "nuvora/server.conf").string());
}

TEST_F(ConfigFile, EnvironmentVariablesOverrideTheFile) {
  const auto path = write("[fal]\nkey = from-file\n[openai]\napi_key = ok\n", 0600);
  // Simli appears only in the environment, which shows that variables can enable a service the
  // file never mentions.
  const auto loaded = load_settings(path, env_of({{"NUVORA_FAL_KEY", "from-env"},
                                                  {"NUVORA_SIMLI_API_KEY", "sk"},
                                                  {"NUVORA_SIMLI_FACE_ID", "face-1"},
                                                  {"NUVORA_OPENAI_API_KEY", ""}}));
  ASSERT_TRUE(loaded.settings) << loaded.error;
  EXPECT_EQ(loaded.settings->get("fal.key"), "from-env");
  EXPECT_TRUE(loaded.settings->enabled("simli"));
  EXPECT_TRUE(loaded.settings->enabled("openai"));  // an empty variable leaves the file's value

  // Values from the environment pass the same address check, and the error names the variable
  // rather than the dotted setting.
  const auto wrong = load_settings(path, env_of({{"NUVORA_CARTESIA_BASE_URL", "http://speech.vendor.invalid"}}));
  EXPECT_FALSE(wrong.settings);
  EXPECT_NE(wrong.error.find("NUVORA_CARTESIA_BASE_URL needs https://"), std::string::npos) << wrong.error;
}

TEST(ConfigText, LinesAtFaultAreNamed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[fal]\nkye = x\n", "line 2: unknown setting fal.kye"},
      {"[fal\n", "line 1: a section header looks like [fal]"},
      {"just words\n", "line 1: expected name = value"},
      {"[decart]\nbase_url = http://video.vendor.invalid\n", "line 2: decart.base_url needs https://"},
      {"[openai]\nbase_url = ftp://x\n", "needs an http:// or https:// address"},
      {"[limits]\nvendor_time_limit = 0\n", "needs a whole number of seconds"},
  };
  for (const auto& [text, error] : cases) {
    VendorSettings settings;
    try {
      // Unlike `load_settings`, this reports a fault by throwing, so reaching the next line means
      // that bad text was accepted.
      parse_settings_text(text, settings);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
  }
  // Loopback addresses may be plain http (stand-ins, a worker on this machine); others may not.
  for (const char* url :
       {"http://127.0.0.1:9000", "http://localhost:9000/v1", "http://[::1]:9000", "https://api.example"}) {
    // An empty string from `check_setting` means the value is accepted; otherwise it holds the
    // complaint.
    EXPECT_EQ(check_setting(*find_setting("openai.base_url"), url), "") << url;
  }
  for (const char* url : {"http://10.0.0.2:9000", "http://127.0.0.1.evil.example", "https://user:pw@api.example"}) {
    EXPECT_NE(check_setting(*find_setting("openai.base_url"), url), "") << url;
  }
}

TEST(ConfigText, SimliNeedsAFaceAsWellAsAKey) {
  VendorSettings settings;
  settings.set("simli.api_key", "sk");
  EXPECT_EQ(settings.providers()["simli"], false);
  // Only the face is missing: the key is not asked for again.
  const auto report = describe_settings(settings, "");
  EXPECT_NE(
      report.find("simli: Simli 30 fps live avatar (/api/simli/token) -- set simli.face_id or NUVORA_SIMLI_FACE_ID\n"),
      std::string::npos)
      << report;
  settings.set("simli.face_id", "face-1");
  EXPECT_EQ(settings.providers()["simli"], true);
  VendorSettings face_only;
  face_only.set("simli.face_id", "face-1");
  // The leading dashes and the line end pin the whole hint, so it fails if the face already set is
  // asked for again.
  EXPECT_NE(describe_settings(face_only, "").find("-- set simli.api_key or NUVORA_SIMLI_API_KEY\n"), std::string::npos);
}

TEST(ConfigText, TheReportNamesTheEngineGoLiveUses) {
  // Settings paired with the engine expected. Together the cases fix the order: personalive before
  // simli, simli before decart, decart before fal, and the demo when none is configured.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{}, "Demo Preview (no cloud live engine is configured)"},
      {{{"fal.key", "fk"}}, "fal (Cloud HD Live, vast/eden-live-14b-video)"},
      {{{"fal.key", "fk"}, {"fal.live_model", "fal-ai/flux/realtime"}},
       "fal (Cloud HD Live, the model of fal.live_model)"},
      {{{"fal.key", "fk"}, {"decart.api_key", "dk"}}, "Decart (Cloud HD Live)"},
      // Simli needs its face; without it the next engine in the order is used.
      {{{"decart.api_key", "dk"}, {"simli.api_key", "sk"}}, "Decart (Cloud HD Live)"},
      {{{"decart.api_key", "dk"}, {"simli.api_key", "sk"}, {"simli.face_id", "f"}}, "Simli (live avatar)"},
      {{{"simli.api_key", "sk"}, {"simli.face_id", "f"}, {"personalive.url", "https://pod.example"}},
       "the GPU worker of personalive.url (PersonaLive)"},
  };
  for (const auto& [values, engine] : cases) {
    VendorSettings settings;
    for (const auto& [key, value] : values) settings.set(key, value);
    const auto report = describe_settings(settings, "");
    EXPECT_NE(report.find("Go Live uses: " + engine + "\n"), std::string::npos) << report;
    // The worker is named by its setting; its address must stay out of the report.
    EXPECT_EQ(report.find("pod.example"), std::string::npos);
  }
}

TEST(ConfigText, NothingConfiguredMeansEveryFlagOff) {
  const auto flags = VendorSettings().providers();
  // The count keeps the loop below from passing on an empty result.
  EXPECT_EQ(flags.size(), 9u);
  for (const auto& [flag, on] : flags.items()) EXPECT_EQ(on, false) << flag;
}

}  // namespace
}  // namespace nuvora::test
