// The nuvora-server binary itself: command line, listening address, request log and clean exit on
// SIGINT and SIGTERM.
#include <signal.h>

#include <gtest/gtest.h>

#include "support/clients.h"
#include "support/process.h"

namespace nuvora::test {
namespace {


TEST(ServerProcess, ServesAndExitsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGTERM, SIGINT}) {
    Process server({"--host", "127.0.0.1", "--port", "0", "--allow-origin", "http://127.0.0.1:4173"});
    const auto listening = server.wait_for(kListening);
    ASSERT_TRUE(listening) << server.output();
    const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
    const auto reply = http_call(port, {"GET", "/health", {{"Origin", "http://127.0.0.1:4173"}}, ""});
    EXPECT_EQ(reply.status, 200u);
    WsClient member(port);
    EXPECT_EQ(member.join("DUSK")["type"], "joined");
    EXPECT_TRUE(server.wait_for(std::regex("GET /health 200")));
    server.signal(sig);
    EXPECT_EQ(server.wait_exit(), 0) << server.output();
    EXPECT_EQ(member.wait_closed(), 1001u);
  }
}

TEST(ServerProcess, RefusesAWrongCommandLineAndABusyPort) {
  Process wrong({"--port", "banana"});
  EXPECT_EQ(wrong.wait_exit(), 2);
  EXPECT_TRUE(wrong.wait_for(std::regex("--port needs a number")));

  Process first({"--port", "0", "--quiet"});
  const auto listening = first.wait_for(kListening);
  ASSERT_TRUE(listening);
  Process second({"--port", (*listening)[1].str()});
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_TRUE(second.wait_for(std::regex("cannot listen on 127\\.0\\.0\\.1:\\d+")));
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_EQ(first.output().find("GET"), std::string::npos);  // --quiet: no request lines
}

}  // namespace
}  // namespace nuvora::test
