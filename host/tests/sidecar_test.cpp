#include <gtest/gtest.h>

#include <set>

#include "sidecar/server_binary.h"
#include "sidecar/server_log.h"
#include "sidecar/supervisor.h"

namespace nuvora::sidecar {
namespace {

TEST(ServerBinary, TheOverrideThenBesideTheWindowThenTheBuildTree) {
  struct Case {
    const char* override_path;
    const char* dir;
    std::set<std::string> executable;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // Installed: both in one folder.
      {"", "/usr/bin", {"/usr/bin/nuvora-server"}, "/usr/bin/nuvora-server"},
      // Beside the window wins over the build tree.
      {"", "/b/host", {"/b/host/nuvora-server", "/b/host/../server/nuvora-server"}, "/b/host/nuvora-server"},
      {"", "/b/host/", {"/b/host/../server/nuvora-server"}, "/b/host/../server/nuvora-server"},
      // A named binary is the only one looked at, even when it is missing.
      {"/opt/s", "/usr/bin", {"/opt/s", "/usr/bin/nuvora-server"}, "/opt/s"},
      {"/opt/missing", "/usr/bin", {"/usr/bin/nuvora-server"}, std::nullopt},
      {"", "/", {"/nuvora-server"}, "/nuvora-server"},
      {"", "/usr/bin", {}, std::nullopt},
      {"", "", {"/nuvora-server"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = find_server_binary(c.override_path, c.dir,
                                          [&](const std::string& path) { return c.executable.contains(path); });
    EXPECT_EQ(found, c.expected) << c.override_path << " | " << c.dir;
  }
}

TEST(ServerLog, LivesInTheStateFolderAndIgnoresARelativeOne) {
  struct Case {
    const char* state;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/s", "/home/u", "/s/nuvora/server.log"},
      {"/s/", "/home/u", "/s/nuvora/server.log"},
      {"", "/home/u", "/home/u/.local/state/nuvora/server.log"},
      {"rel/state", "/home/u", "/home/u/.local/state/nuvora/server.log"},
      {"", "", ""},
      {"", "relative", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(server_log_path(c.state, c.home), c.expected) << c.state << " | " << c.home;
}

TEST(ServerLog, TheTailKeepsTheLastLinesAcrossChunksThatSplitThem) {
  OutputTail tail(3);
  tail.append("one\ntw");
  tail.append("o\r\n\n   \nthr");
  EXPECT_EQ(tail.lines(), (std::vector<std::string>{"one", "two", "thr"}));
  tail.append("ee\nfour\n");
  EXPECT_EQ(tail.lines(), (std::vector<std::string>{"two", "three", "four"}));
  tail.append(std::string(5000, 'x'));  // a line that never ends is cut, not kept growing
  ASSERT_EQ(tail.lines().size(), 3u);
  EXPECT_LE(tail.lines().back().size(), 2000u);
}

TEST(ServerLog, TheReasonIsTheServersOwnLastWordNotTheUsageAfterIt) {
  struct Case {
    std::vector<std::string> lines;
    const char* expected;
    bool by_signal = false;
  };
  const Case cases[] = {
      {{"listening on 127.0.0.1:8787",
        "nuvora-server: /c/server.conf can be read or changed by other users (mode 0644); it holds vendor keys, so "
        "run: chmod 600 /c/server.conf"},
       "/c/server.conf can be read or changed by other users (mode 0644); it holds vendor keys, so run: chmod 600 "
       "/c/server.conf"},
      {{"nuvora-server: unknown option --x", "usage: nuvora-server [--host 127.0.0.1]", "  --port"},
       "unknown option --x"},
      {{"Segmentation fault"}, "Segmentation fault"},
      // Killed: the request it logged last is not why it ended.
      {{"listening", "127.0.0.1 GET /health 200 0.1ms"}, "", true},
      {{"nuvora-server: out of memory"}, "out of memory", true},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_reason(c.lines, c.by_signal), c.expected);
}

TEST(ServerPort, OnlyAWholePortNumberReplacesTheDefault) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {{nullptr, 8787}, {"", 8787},      {"18787", 18787}, {"1", 1},      {"65535", 65535},
                        {"0", 8787},     {"65536", 8787}, {"-1", 8787},     {"80 ", 8787}, {"99999999999", 8787},
                        {"8o", 8787}};
  for (const Case& c : cases) EXPECT_EQ(server_port_from(c.value), c.expected) << (c.value ? c.value : "null");
}

class SupervisorTest : public ::testing::Test {
 protected:
  Supervisor supervisor{"127.0.0.1:8787"};
  Phase phase() const { return supervisor.status().phase; }
};

TEST_F(SupervisorTest, UsesAServerThatAlreadyAnswersAndNeverStartsOrEndsIt) {
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::external);
  EXPECT_EQ(supervisor.status().generation, 1);
  // It stops: the window says so and waits a few probes before it takes the address over.
  EXPECT_EQ(supervisor.on_probe(false), Action::none);
  EXPECT_EQ(phase(), Phase::lost);
  EXPECT_NE(supervisor.status().message.find("127.0.0.1:8787 stopped answering"), std::string::npos);
  for (int i = 1; i < kTakeOverAfterProbes; ++i) EXPECT_EQ(supervisor.on_probe(false), Action::none);
  // Back again: a new generation, so the page fetches a new session.
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::external);
  EXPECT_EQ(supervisor.status().generation, 2);
  EXPECT_TRUE(supervisor.status().message.empty());
  EXPECT_FALSE(supervisor.owns_process());
}

TEST_F(SupervisorTest, StartsItsOwnWhenNothingAnswersAndRestartsItWhenItStops) {
  EXPECT_EQ(supervisor.on_probe(false), Action::spawn);
  EXPECT_EQ(phase(), Phase::starting);
  EXPECT_EQ(supervisor.on_probe(false), Action::none);  // still starting: no second process
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::running);
  EXPECT_EQ(supervisor.status().generation, 1);
  EXPECT_EQ(supervisor.on_exit("killed", {"killed"}), Action::spawn);
  EXPECT_EQ(phase(), Phase::starting);
  EXPECT_NE(supervisor.status().message.find("starting it again"), std::string::npos);
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::running);
  EXPECT_EQ(supervisor.status().generation, 2);
}

TEST_F(SupervisorTest, AServerThatRefusesToStartIsReportedWithItsWordsUntilRetry) {
  ASSERT_EQ(supervisor.on_probe(false), Action::spawn);
  const std::vector<std::string> tail{"nuvora-server: /c can be read or changed by other users (mode 0644)"};
  EXPECT_EQ(supervisor.on_exit("/c can be read or changed by other users (mode 0644)", tail), Action::none);
  EXPECT_EQ(phase(), Phase::failed);
  EXPECT_EQ(supervisor.status().message,
            "The studio server could not start: /c can be read or changed by other users (mode 0644)");
  EXPECT_EQ(supervisor.status().log_tail, tail);
  // No restart loop: probes that find nothing leave the report standing.
  EXPECT_EQ(supervisor.on_probe(false), Action::none);
  EXPECT_EQ(phase(), Phase::failed);
  EXPECT_EQ(supervisor.on_retry(), Action::spawn);
  EXPECT_EQ(phase(), Phase::starting);
  EXPECT_TRUE(supervisor.status().log_tail.empty());
  // A restart that fails at start again is reported too, not restarted again.
  EXPECT_EQ(supervisor.on_exit("again", {}), Action::none);
  EXPECT_EQ(phase(), Phase::failed);
}

TEST_F(SupervisorTest, AStartThatNeverAnswersIsEndedAndReported) {
  ASSERT_EQ(supervisor.on_probe(false), Action::spawn);
  EXPECT_EQ(supervisor.on_start_timeout({"binding"}), Action::stop);
  EXPECT_EQ(phase(), Phase::failed);
  EXPECT_NE(supervisor.status().message.find("did not answer at 127.0.0.1:8787"), std::string::npos);
  EXPECT_EQ(supervisor.on_exit("it was stopped", {}), Action::none);  // the end it was told to make
  EXPECT_EQ(phase(), Phase::failed);
}

TEST_F(SupervisorTest, AnOutsideServerThatStaysAwayIsReplacedByOurOwn) {
  supervisor.on_probe(true);
  supervisor.on_probe(false);
  for (int i = 1; i < kTakeOverAfterProbes; ++i) ASSERT_EQ(supervisor.on_probe(false), Action::none);
  EXPECT_EQ(supervisor.on_probe(false), Action::spawn);
  EXPECT_TRUE(supervisor.owns_process());
  supervisor.on_probe(true);
  EXPECT_EQ(phase(), Phase::running);
}

TEST_F(SupervisorTest, RetryAfterAnOutsideServerStoppedStartsOurOwn) {
  supervisor.on_probe(true);
  supervisor.on_probe(false);
  EXPECT_EQ(supervisor.on_retry(), Action::spawn);
  EXPECT_TRUE(supervisor.owns_process());
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::running);
  // Retry while a server answers does nothing.
  EXPECT_EQ(supervisor.on_retry(), Action::none);
}

TEST_F(SupervisorTest, AMissingBinaryIsAFailureThatNamesWhereItLooked) {
  ASSERT_EQ(supervisor.on_probe(false), Action::spawn);
  supervisor.on_missing_binary("/usr/bin/nuvora-server");
  EXPECT_EQ(phase(), Phase::failed);
  EXPECT_NE(supervisor.status().message.find("/usr/bin/nuvora-server"), std::string::npos);
  EXPECT_FALSE(supervisor.owns_process());
  // The user starts one by hand: it is used, and the page is told a server came to answer.
  EXPECT_EQ(supervisor.on_probe(true), Action::none);
  EXPECT_EQ(phase(), Phase::external);
  EXPECT_EQ(supervisor.status().generation, 1);
  EXPECT_TRUE(supervisor.status().message.empty());
}

TEST(SupervisorStatus, ThePageReadsEveryFieldAsJson) {
  Status status{.phase = Phase::failed, .message = "could not \"start\"", .log_tail = {"a", "b"}, .generation = 3};
  EXPECT_EQ(status_json(status, "127.0.0.1:8787", "/s/nuvora/server.log"),
            R"({"address":"127.0.0.1:8787","generation":3,"logFile":"/s/nuvora/server.log","logTail":["a","b"],)"
            R"("message":"could not \"start\"","phase":"failed"})");
}

}  // namespace
}  // namespace nuvora::sidecar
