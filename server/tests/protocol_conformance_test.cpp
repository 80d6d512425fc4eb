// The server against the letter of HTTP/1.1 and WebSocket, as a client that follows the RFCs (or
// an attacker who bends them) sees it: where a request ends, the interim 100, absolute targets,
// upgrade keys, close codes and text checked as it arrives.
#include <gtest/gtest.h>

#include "support/clients.h"
#include "support/frames.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

// Ends its own line only; the caller adds further headers and the blank line that closes the
// block.
std::string host_line(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// Counts how many responses came back on one connection. Searching on from at + 1 steps past the
// match just found, so the loop ends.
std::size_t status_lines(const std::string& replies) {
  std::size_t count = 0;
  for (auto at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1)) ++count;
  return count;
}

TEST(HttpConformance, ABodyWhoseEndCannotBeFoundIsRefusedAndNeverReadAsARequest) {
  TestServer server;
  // A complete request placed where the body would be. If the server took it for the next request,
  // a second status line would appear in the replies.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\n" + host_line(server.port()) + "\r\n";
  // "xchunked" merely ends in the word chunked, and in the last row chunked is not the final
  // coding, so neither marks where the body ends.
  for (const std::string codings : {"gzip", "xchunked", "chunked, identity"}) {
    const std::string request =
        "GET /health HTTP/1.1\r\n" + host_line(server.port()) + "Transfer-Encoding: " + codings + "\r\n\r\n" + smuggled;
    const auto replies = raw_exchange(server.port(), request);
    // Twelve characters hold "HTTP/1.1 " and the three digits of the status.
    EXPECT_EQ(replies.substr(0, 12), "HTTP/1.1 400") << codings << ": " << replies.substr(0, 60);
    EXPECT_EQ(status_lines(replies), 1u) << codings << ": the body was read as a request";
  }
  // A length beside a coding says two things at once.
  const auto both = raw_exchange(server.port(), "POST /api/voices/preview HTTP/1.1\r\n" + host_line(server.port()) +
                                                    "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(both.substr(0, 12), "HTTP/1.1 400") << both.substr(0, 60);
}

TEST(HttpConformance, ABadChunkSizeGetsAStatusLineBeforeTheClose) {
  TestServer server;
  // Carries a valid token and content type, so the 400 can be traced to the chunk size and not to
  // an earlier refusal.
  const std::string head = "POST /api/voices/preview HTTP/1.1\r\n" + host_line(server.port()) +
                           "Authorization: " + server.bearer() +
                           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The three sizes fail in different ways: letters that are not hexadecimal, a good size followed
  // by a control character in its extension, and a minus sign that a lenient number parser might
  // accept.
  for (const std::string body : {"zz\r\n{}\r\n0\r\n\r\n", "2;\x01\r\n{}\r\n0\r\n\r\n", "-2\r\n{}\r\n0\r\n\r\n"}) {
    const auto reply = raw_exchange(server.port(), head + body);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << reply.substr(0, 60);
  }
}

TEST(HttpConformance, ExpectContinueGetsTheInterimOnlyWhenTheRequestIsTaken) {
  TestServer server;
  const std::string body = R"({"text":"hi"})";
  // Stops before the blank line, so the same head can be finished with an Authorization line or
  // without one.
  const std::string head = "POST /api/voices/preview HTTP/1.1\r\n" + host_line(server.port()) +
                           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nExpect: 100-continue\r\n";
  const std::string taken = head + "Authorization: " + server.bearer() + "\r\n\r\n";
  // The header alone: the go-ahead comes while the client still holds its body back.
  EXPECT_EQ(raw_exchange(server.port(), taken, 1500ms), "HTTP/1.1 100 Continue\r\n\r\n");
  const auto whole = raw_exchange(server.port(), taken + body);
  // The interim response is 25 characters long, blank line included, and the next 12 reach the
  // final status, which makes 37.
  EXPECT_EQ(whole.substr(0, 37), "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200") << whole.substr(0, 80);
  // A refused request gets its refusal straight away, and no go-ahead.
  const auto refused = raw_exchange(server.port(), head + "\r\n", 1500ms);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 401") << refused.substr(0, 60);
  // 100-continue is the only expectation HTTP defines; another one is answered with 417 and not
  // ignored.
  const auto unmet = raw_exchange(
      server.port(), "GET /health HTTP/1.1\r\n" + host_line(server.port()) + "Expect: something-else\r\n\r\n");
  EXPECT_EQ(unmet.substr(0, 12), "HTTP/1.1 417") << unmet.substr(0, 60);
}

TEST(HttpConformance, AnAbsoluteTargetIsServedForThisServerOnly) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  // The host inside the target decides, even though the Host header names this server in each row.
  // In the fifth row, what stands before the @ is user information and the host comes after it, so
  // the target is refused as malformed with 400, while a plain foreign host gets 403.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:" + port + "/health", "HTTP/1.1 200"},
      {"http://localhost:" + port + "/health?probe=1", "HTTP/1.1 200"},
      {"http://127.0.0.1:" + port + "/nowhere", "HTTP/1.1 404"},
      {"http://evil.test:" + port + "/health", "HTTP/1.1 403"},
      {"http://127.0.0.1:" + port + "@evil.test/health", "HTTP/1.1 400"},
      {"ftp://127.0.0.1:" + port + "/health", "HTTP/1.1 400"},
  };
  for (const auto& [target, status] : cases) {
    const auto reply = raw_exchange(
        server.port(), "GET " + target + " HTTP/1.1\r\n" + host_line(server.port()) + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 12), status) << target << ": " << reply.substr(0, 60);
  }
}

class WsConformance : public ::testing::Test {
 protected:
  // Takes the key as a whole header line with its line ending, so a test can pass a bad one while
  // the rest of the upgrade stays valid.
  std::string upgrade(const std::string& key_line) const {
    return "GET /ws HTTP/1.1\r\n" + host_line(server.port()) +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n" + key_line +
           "Sec-WebSocket-Protocol: " + token_protocols(server.token()) + "\r\n\r\n";
  }
  // What the server answers an accepted upgrade followed by `frames`, after its 101 response.
  std::string frames_after_upgrade(const std::string& frames) const {
    // The frames go out once the blank line ending the response headers has arrived, so they are
    // not sent ahead of the upgrade.
    const auto reply = raw_exchange_in_turn(server.port(), upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"),
                                            "\r\n\r\n", frames);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 101") << reply.substr(0, 60);
    const auto end = reply.find("\r\n\r\n");
    // Skips the four characters of the blank line; what remains is the raw frames the server sent.
    return end == std::string::npos ? "" : reply.substr(end + 4);
  }
  TestServer server;
};

// Builds an unmasked close frame as a server sends it: 0x88 is the final flag with opcode 8, then
// the length 2, then the code with its high byte first. For 1002 the last two bytes are 03 and EA.
std::string close_frame(std::uint16_t code) {
  return {'\x88', '\x02', static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

TEST_F(WsConformance, AnUpgradeKeyMustBeSixteenBytesInBase64) {
  // Sixteen bytes take 24 base64 characters. The second row uses valid characters but is too
  // short, and the third has characters outside the alphabet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Sec-WebSocket-Key: \r\n", "HTTP/1.1 400"},
      {"Sec-WebSocket-Key: AAAAAAA=\r\n", "HTTP/1.1 400"},
      {"Sec-WebSocket-Key: not base64 at all!!!!!!\r\n", "HTTP/1.1 400"},
      {"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "HTTP/1.1 101"},
  };
  for (const auto& [key, status] : cases) {
    // An accepted upgrade leaves the connection open, so the time limit bounds the wait for this
    // exchange.
    const auto reply = raw_exchange(server.port(), upgrade(key), 1500ms);
    EXPECT_EQ(reply.substr(0, 12), status) << key << reply.substr(0, 60);
  }
}

TEST_F(WsConformance, OnlyCloseCodesValidOnTheWireAreEchoed) {
  using test::client_frame;
  using test::close_payload;
  // 1004 and 1015 are reserved and must not be sent in a frame, and codes from 5000 up lie outside
  // the defined ranges. They are answered with 1002, a protocol error, while 4999, the last
  // private code, is echoed.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> cases = {
      {1000, 1000}, {1014, 1014}, {4999, 4999}, {5000, 1002}, {65535, 1002}, {1004, 1002}, {1015, 1002},
  };
  for (const auto& [sent, answered] : cases)
    EXPECT_EQ(frames_after_upgrade(client_frame(8, close_payload(sent))), close_frame(answered)) << sent;
  // A 64-bit length with its most significant bit set is malformed, not merely large.
  const std::string top_bit("\x81\xff\x80\0\0\0\0\0\0\0\x1b\x7f\xa5\x42", 14);
  // The 14 bytes are two of frame header, eight of length starting with 0x80, and four of mask. No
  // payload follows, so the server has to decide from the length alone.
  EXPECT_EQ(frames_after_upgrade(top_bit), close_frame(1002));
}

TEST_F(WsConformance, TextThatCanNeverBeUtf8FailsWithItsFirstFragment) {
  // The message is never finished: the verdict cannot wait for its last fragment.
  const std::string first = test::client_frame(1, "{\"type\":\"join\",\"roomId\":\"\xff", {.fin = false});
  // 0xFF occurs nowhere in UTF-8, so no later fragment could repair the text. 1007 is the close
  // code for data that does not fit the message type.
  EXPECT_EQ(frames_after_upgrade(first), close_frame(1007));
  // E2 82 are the first two bytes of a three-byte character, and AC in the next fragment completes
  // it. The check therefore has to carry its state from one fragment to the next.
  const std::string cut = test::client_frame(1, "{\"a\":\"\xe2\x82", {.fin = false});
  const std::string rest = test::client_frame(0, "\xac\"}");
  // A character cut between fragments is whole once the next one comes.
  const auto answered = frames_after_upgrade(cut + rest + test::client_frame(8, test::close_payload(1000)));
  // 0x81 opens a final text frame, so the first thing sent back is a message and not a close.
  EXPECT_EQ(answered.substr(0, 1), "\x81") << "the message is read (and answered with an error)";
  // The last four bytes are the echo of the client's own 1000, which shows that the split
  // character did not end the connection with 1007.
  EXPECT_EQ(answered.substr(answered.size() - 4), close_frame(1000));
}

}  // namespace
}  // namespace nuvora::test
