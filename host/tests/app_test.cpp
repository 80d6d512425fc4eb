#include "app.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>

namespace nuvora {
namespace {

shell::AppContext fake_context() { return shell::AppContext{kIdentity, kMainWindow, nullptr, nullptr, {}}; }

TEST(StartHost, RunsTheShellWithTheContextBuiltOnTheWorker) {
  std::ostringstream err;
  std::string seen_title;
  const int status = start_host(
      fake_context,
      [&](const shell::AppContext& context) {
        seen_title = std::string(context.window.title);
        return 7;
      },
      err);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(seen_title, "Nuvora");
  EXPECT_EQ(err.str(), "");
}

TEST(StartHost, TheWorkerHasTheLargeStack) {
  std::ostringstream err;
  // A 6 MiB local array would overflow a default-sized secondary thread on some systems, not this one.
  const int status = start_host(
      [] {
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof(big) - 1] = big[0];
        return fake_context();
      },
      [](const shell::AppContext&) { return 0; }, err);
  EXPECT_EQ(status, 0);
}

TEST(StartHost, FailuresPrintTheirMessageAndExitWith101) {
  struct Case {
    ContextBuilder build;
    ShellRunner run;
    std::size_t stack;
    std::string message;
  };
  const Case cases[] = {
      {[]() -> shell::AppContext { throw std::runtime_error("boom"); }, [](const shell::AppContext&) { return 0; },
       kContextThreadStack, "the generated application context failed during its creation\n"},
      {fake_context, [](const shell::AppContext&) -> int { throw shell::ShellError("no display"); },
       kContextThreadStack, "error while running Nuvora: no display\n"},
      {fake_context, [](const shell::AppContext&) { return 0; }, std::numeric_limits<std::size_t>::max() / 2,
       "unable to create thread with 8MiB stack\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(start_host(c.build, c.run, err, c.stack), kFailureStatus) << c.message;
    EXPECT_EQ(err.str(), c.message);
  }
}

TEST(DevelopmentUrl, OnlyLoopbackAddressesAreAccepted) {
  for (const char* url :
       {"http://127.0.0.1:1420", "http://localhost:1420/", "http://[::1]:1420/index.html", "HTTP://LOCALHOST:1420"}) {
    EXPECT_TRUE(is_loopback_url(url)) << url;
  }
  for (const char* url : {"http://192.168.1.5:1420", "http://127.0.0.1.evil.example:1420", "file:///tmp/x.html",
                          "http://localhost@evil.example/", "ftp://127.0.0.1/", "127.0.0.1:1420"}) {
    EXPECT_FALSE(is_loopback_url(url)) << url;
  }
}

}  // namespace
}  // namespace nuvora
