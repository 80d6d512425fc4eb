/*
 * Runs argument lists through parse_command_line and token strings through is_access_token_text,
 * with no server started. A parse result carries either a set of options or an error text, plus
 * flags for help and version, and the cases check which of these is filled. Tables of accepted
 * lines compare the resulting fields, while the refused ones look for a fragment of the error. The
 * cases share no state, so their order does not matter.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

// The expected fields hold the values after parsing, not the text as typed: "--host localhost" is
// expected to come out as 127.0.0.1.
struct GoodCase {
  std::vector<std::string> args;
  std::string host;
  std::uint16_t port;
  std::vector<std::string> origins;
};

TEST(CommandLine, ReadsAddressPortAndOrigins) {
  const std::vector<GoodCase> cases = {
      {{}, "127.0.0.1", 8787, {}},
      {{"--host", "127.0.0.1", "--port", "8787", "--allow-origin", "http://127.0.0.1:4173"},
       "127.0.0.1",
       8787,
       {"http://127.0.0.1:4173"}},
      {{"--port=0"}, "127.0.0.1", 0, {}},
      {{"--host", "localhost"}, "127.0.0.1", 8787, {}},
      {{"--host", "::1", "--port", "9000"}, "::1", 9000, {}},
      {{"--allow-origin", "http://a.test:1", "--allow-origin=app://x"},
       "127.0.0.1",
       8787,
       {"http://a.test:1", "app://x"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.args);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and it must not
    // be empty there.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->host, c.host);
    EXPECT_EQ(parsed.options->port, c.port);
    EXPECT_EQ(parsed.options->extra_origins, c.origins);
  }
}

TEST(CommandLine, RefusesWrongValuesWithTheReason) {
  // The second string is only a fragment that the error must contain, so the rest of the wording
  // can change freely. 65536 is one past the largest 16-bit port, and "80x" shows that trailing
  // characters after a number are not ignored.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--port", "65536"}, "--port"},
      {{"--port", "80x"}, "--port"},
      {{"--port"}, "needs a value"},
      {{"--host", "example.com"}, "--host"},
      {{"--allow-origin", "http://127.0.0.1:4173/"}, "--allow-origin"},
      {{"--allow-origin", "*"}, "--allow-origin"},
      {{"--allow-origin", "null"}, "--allow-origin"},
      {{"--threads", "0"}, "--threads"},
      {{"--verbose", "1"}, "unknown option"},
      {{"stray"}, "unexpected argument"},
      {{"--allow-host", "studio.example.com/"}, "--allow-host"},
      {{"--allow-host", "studio.example.com:0"}, "--allow-host"},
      {{"--allow-host", ".example.com"}, "--allow-host"},
      {{"--allow-host", "*"}, "--allow-host"},
      {{"--redis", "127.0.0.1:6379"}, "--redis needs a URL"},
  };
  for (const auto& [args, reason] : cases) {
    const auto parsed = parse_command_line(args);
    // args.front() needs at least one argument in each row, so an empty list cannot be added to
    // this table.
    EXPECT_FALSE(parsed.options) << args.front();
    EXPECT_NE(parsed.error.find(reason), std::string::npos) << parsed.error;
  }
}

TEST(CommandLine, ReadsPublicHostNamesAndTheSharedRoomsRedis) {
  const auto parsed = parse_command_line({"--allow-host", "Studio.Example.com", "--allow-host=edge.example.com:8443",
                                          "--redis", "redis://127.0.0.1:6390/1"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  // Host names come out in lower case and in the order given, and an explicit port stays part of
  // the entry.
  EXPECT_EQ(parsed.options->allowed_hosts, (std::vector<std::string>{"studio.example.com", "edge.example.com:8443"}));
  ASSERT_TRUE(parsed.options->redis);
  EXPECT_EQ(parsed.options->redis->describe(), "127.0.0.1:6390/1");
  EXPECT_FALSE(parse_command_line({}).options->redis);
}

TEST(CommandLine, AGivenAccessTokenMustBeLongAndPlain) {
  // The lengths bracket the limits: 31 is refused, 32 accepted and 257 refused. The rows with a
  // space and a newline are 32 and 41 characters long, so it is the character that fails them, not
  // the length.
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(32, 'a'), true},         {"Abc-_.0123456789abcdefghijklmnopqrstuvwxyz", true},
      {std::string(31, 'a'), false},        {std::string(31, 'a') + " ", false},
      {std::string(40, 'a') + "\n", false}, {std::string(257, 'a'), false},
  };
  for (const auto& [token, ok] : cases) EXPECT_EQ(is_access_token_text(token), ok) << token;
}

TEST(CommandLine, HelpAndQuiet) {
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  // --version answers without starting, whatever else the line holds.
  const auto version = parse_command_line({"--port", "1", "--version", "--port", "banana"});
  EXPECT_TRUE(version.version);
  // Neither options nor an error is set, although "banana" is no port: the version flag wins over
  // a bad value that comes after it.
  EXPECT_FALSE(version.options);
  EXPECT_TRUE(version.error.empty());
  const auto quiet = parse_command_line({"--quiet", "--port", "1"});
  ASSERT_TRUE(quiet.options);
  EXPECT_TRUE(quiet.options->quiet);
  EXPECT_EQ(quiet.options->port, 1);
}

}  // namespace
}  // namespace nuvora
