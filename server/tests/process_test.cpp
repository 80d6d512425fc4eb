// The nuvora-server binary itself: command line, listening address, request log and clean exit on
// SIGINT and SIGTERM.
#include "support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/clients.h"

namespace nuvora::test {
namespace {

// The same steps run once per signal, because both must lead to exit code 0 and a proper WebSocket
// close.
TEST(ServerProcess, ServesAndExitsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGTERM, SIGINT}) {
    // Port 0 lets the system pick a free port, so runs do not collide; the real number is then
    // read from the first group of the listening line.
    Process server({"--host", "127.0.0.1", "--port", "0", "--allow-origin", "http://127.0.0.1:4173"});
    const auto listening = server.wait_for(kListening);
    ASSERT_TRUE(listening) << server.output();
    const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
    // Carries the origin given with --allow-origin, so a 200 also shows that the option reached
    // the running server.
    const auto reply = http_call(port, {"GET", "/health", {{"Origin", "http://127.0.0.1:4173"}}, ""});
    EXPECT_EQ(reply.status, 200u);
    const std::string token = http_call(port, {"GET", "/api/session", {}, ""}).json()["accessToken"];
    // Keeps a socket open and joined to a room while the signal arrives, so the exit is tested
    // with a client still connected.
    WsClient member(port, token);
    EXPECT_EQ(member.join("DUSK")["type"], "joined");
    // Waits for the log line before signalling, so the request log is checked while the server is
    // still running.
    EXPECT_TRUE(server.wait_for(std::regex("GET /health 200")));
    server.signal(sig);
    EXPECT_EQ(server.wait_exit(), 0) << server.output();
    // 1001 is the WebSocket code for "going away": the client gets a real close frame and not just
    // a dropped connection.
    EXPECT_EQ(member.wait_closed(), 1001u);
  }
}

TEST(ServerProcess, RefusesAWrongCommandLineAndABusyPort) {
  Process wrong({"--port", "banana"});
  // Exit code 2 stands for a wrong command line or configuration, while the busy port below gives
  // 1, so a calling script can tell them apart.
  EXPECT_EQ(wrong.wait_exit(), 2);
  EXPECT_TRUE(wrong.wait_for(std::regex("--port needs a number")));

  Process first({"--port", "0", "--quiet"});
  const auto listening = first.wait_for(kListening);
  ASSERT_TRUE(listening);
  // The first server still holds this port, so the second is certain to find it taken.
  Process second({"--port", (*listening)[1].str()});
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_TRUE(second.wait_for(std::regex("cannot listen on 127\\.0\\.0\\.1:\\d+")));
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_EQ(first.output().find("GET"), std::string::npos);  // --quiet: no request lines
}

// The binary with the user's vendor settings: --check-config names what is set and what it turns on
// but never a value; a config file others can read keeps the server from starting; and a server
// that talks to (unreachable) vendors writes no key into its log.
TEST(ServerProcess, ReadsVendorSettingsWithoutShowingTheKeys) {
  // The process id keeps test runs that overlap from sharing a directory.
  const auto dir = std::filesystem::temp_directory_path() / ("nuvora-process-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "nuvora");
  const auto file = dir / "nuvora" / "server.conf";
  const std::string fal_key = "fal-process-stand-in-key-61c3";
  const std::string eleven_key = "eleven-process-stand-in-key-0d9e";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its mode is changed and a server reads it.
  std::ofstream(file) << "[fal]\nkey = " << fal_key << "\nrest_url = http://127.0.0.1:9\n";
  // One key comes from the file and the other from the environment, so both sources are covered in
  // a single run. The base URLs point at loopback to keep the requests from leaving the machine.
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.string(), "NUVORA_ELEVENLABS_API_KEY=" + eleven_key,
                                  "NUVORA_ELEVENLABS_BASE_URL=http://127.0.0.1:9"};

  // Sets the mode explicitly, since the one a new file gets depends on the umask. 0644 lets group
  // and others read, which is enough for the refusal.
  chmod(file.c_str(), 0644);
  Process refused({"--port", "0"}, env);
  EXPECT_EQ(refused.wait_exit(), 2);
  EXPECT_TRUE(refused.wait_for(std::regex("can be read or changed by other users.*chmod 600")));

  // Only the mode changes between the two runs, so the earlier refusal can be put down to the
  // permissions and not to the contents.
  chmod(file.c_str(), 0600);
  Process check({"--check-config"}, env);
  EXPECT_EQ(check.wait_exit(), 0);
  EXPECT_TRUE(check.wait_for(std::regex(R"(\[on\]  fal:)"))) << check.output();
  EXPECT_TRUE(check.wait_for(std::regex(R"(\[on\]  elevenlabs:)")));
  // A provider that is off is listed with both ways to turn it on, the config entry and the
  // environment variable.
  EXPECT_TRUE(check.wait_for(std::regex(R"(\[off\] decart: .* set decart\.api_key or NUVORA_DECART_API_KEY)")));
  EXPECT_TRUE(check.wait_for(std::regex("fal\\.key \\(NUVORA_FAL_KEY\\)")));

  Process server({"--port", "0"}, env);
  const auto listening = server.wait_for(kListening);
  ASSERT_TRUE(listening) << server.output();
  const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
  const auto session = http_call(port, {"GET", "/api/session", {}, ""}).json();
  EXPECT_EQ(session["providers"]["fal"], true);
  EXPECT_EQ(session["providers"]["elevenlabs"], true);
  const std::string bearer = "Bearer " + session.value("accessToken", "");
  const auto token = post_json(port, "/api/fal/realtime-token", {{"app", "fal-ai/flux"}}, bearer);
  // 502 rather than 401 or 400 shows that the request passed the server's own checks and failed on
  // the way to the vendor, the path on which a key could slip into an error text.
  EXPECT_EQ(token.status, 502u);
  EXPECT_NE(token.json().value("error", "").find("Could not reach fal"), std::string::npos) << token.body;
  const auto sts = post_json(port, "/api/voice/speech-to-speech", {{"audioBase64", "UklGRg=="}}, bearer);
  EXPECT_EQ(sts.status, 502u);
  EXPECT_TRUE(server.wait_for(std::regex("POST /api/voice/speech-to-speech 502")));
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait_exit(), 0);

  // All three runs have exited by now, so their output is complete, including what was logged
  // during shutdown.
  for (const auto* run : {&refused, &check, &server}) {
    EXPECT_EQ(run->output().find(fal_key), std::string::npos) << run->output();
    EXPECT_EQ(run->output().find(eleven_key), std::string::npos) << run->output();
  }
  EXPECT_EQ(token.body.find(fal_key), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nuvora::test
