// How a request's end and its addressee are found: Transfer-Encoding, Expect and absolute-form
// targets, over header values as the parser hands them on.
#include "http/request_framing.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvora {
namespace {

TEST(RequestFraming, OnlyChunkedOnceAndLastGivesABodyAnEnd) {
  struct Case {
    std::string codings;
    bool has_te;
    bool has_length;
    unsigned version;
    unsigned status;  // 0: accepted
  };
  const std::vector<Case> cases = {
      {"", false, false, 11, 0},
      {"", false, true, 11, 0},
      {"chunked", true, false, 11, 0},
      {"Chunked", true, false, 11, 0},
      {" chunked ; ext=1", true, false, 11, 0},
      {"chunked, ", true, false, 11, 0},
      {"gzip", true, false, 11, 400},
      {"xchunked", true, false, 11, 400},
      {"chunked, identity", true, false, 11, 400},
      {"", true, false, 11, 400},
      {"chunked, chunked", true, false, 11, 400},
      {"gzip, chunked", true, false, 11, 501},
      {"chunked", true, true, 11, 400},
      {"chunked", true, false, 10, 400},
  };
  for (const auto& c : cases) {
    const auto refusal = check_transfer_encoding(c.codings, c.has_te, c.has_length, c.version);
    EXPECT_EQ(refusal ? refusal->status : 0u, c.status) << "'" << c.codings << "' length " << c.has_length;
  }
}

TEST(RequestFraming, OnlyHundredContinueIsAnExpectationToMeet) {
  const std::vector<std::tuple<std::string, bool, ExpectVerdict>> cases = {
      {"", false, ExpectVerdict::none},
      {"100-continue", true, ExpectVerdict::send_continue},
      {"100-Continue ", true, ExpectVerdict::send_continue},
      {"", true, ExpectVerdict::refuse},
      {"200-ok", true, ExpectVerdict::refuse},
      {"100-continue-please", true, ExpectVerdict::refuse},
  };
  for (const auto& [value, present, verdict] : cases) EXPECT_EQ(check_expect(value, present), verdict) << value;
}

TEST(RequestFraming, AbsoluteTargetsSplitIntoTheirHostAndOriginForm) {
  struct Case {
    std::string target;
    bool valid;
    std::optional<std::string> authority;
    std::string origin_form;
  };
  const std::vector<Case> cases = {
      {"/health?x=1", true, std::nullopt, "/health?x=1"},
      {"*", true, std::nullopt, "*"},
      {"http://127.0.0.1:8787/health", true, "127.0.0.1:8787", "/health"},
      {"HTTP://localhost:8787/api/session?a=b", true, "localhost:8787", "/api/session?a=b"},
      {"http://127.0.0.1:8787", true, "127.0.0.1:8787", "/"},
      {"http://127.0.0.1:8787?q", true, "127.0.0.1:8787", "/?q"},
      {"http://[::1]:8787/ws", true, "[::1]:8787", "/ws"},
      {"http://127.0.0.1:8787@evil.test/health", false, std::nullopt, ""},
      {"http:///health", false, std::nullopt, ""},
      {"https://127.0.0.1:8787/health", false, std::nullopt, ""},
      {"health", false, std::nullopt, ""},
      {"", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto split = split_target(c.target);
    ASSERT_EQ(split.has_value(), c.valid) << c.target;
    if (!split) continue;
    EXPECT_EQ(split->authority, c.authority) << c.target;
    EXPECT_EQ(split->origin_form, c.origin_form) << c.target;
  }
}

TEST(RequestFraming, AWebSocketKeyIsSixteenBytesInBase64) {
  const std::vector<std::tuple<std::string, std::size_t, bool>> cases = {
      {"dGhlIHNhbXBsZSBub25jZQ==", 1, true},  // the handshake's own example
      {" dGhlIHNhbXBsZSBub25jZQ== ", 1, true},
      {"", 1, false},
      {"AAAAAAA=", 1, false},                  // five bytes
      {"dGhlIHNhbXBsZSBub25jZQ", 1, false},    // padding missing
      {"dGhlIHNhbXBsZSBub25jZQ!=", 1, false},  // not the alphabet
      {"dGhlIHNhbXBsZSBub25jZXg=", 1, false},  // seventeen bytes
      {"dGhlIHNhbXBsZSBub25jZQ==", 2, false},
      {"dGhlIHNhbXBsZSBub25jZQ==", 0, false},
  };
  for (const auto& [key, count, valid] : cases)
    EXPECT_EQ(websocket_key_valid(key, count), valid) << key << " x" << count;
}

}  // namespace
}  // namespace nuvora
