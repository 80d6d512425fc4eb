// The signalling socket's framing: what a client's frames read as, which ones fail the connection
// and with which close code, frames split anywhere across reads, and the frames the server writes.
#include "signalling/ws_frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/frames.h"

namespace nuvora::ws {
namespace {

using test::client_frame;
using test::close_payload;
using test::FrameBits;

constexpr std::size_t kMax = 64 * 1024;

std::string describe(const ReadEvent& e) {
  static const char* names[] = {"more", "text", "binary", "ping", "pong", "close", "failed"};
  std::string out = names[e.kind];
  if (e.kind == ReadEvent::failed) return out + ":" + std::to_string(e.code);
  if (e.kind == ReadEvent::close) out += ":" + std::to_string(e.code);
  if (e.payload.size() > 16) return out + "#" + std::to_string(e.payload.size());
  return out + ":" + std::string(e.payload);
}

// Reads events the way the session does: bytes a frame still lacks are kept and the next chunk is
// appended to them.
struct Feeder {
  FrameReader reader{kMax};
  std::string carried;
  std::vector<std::string> events;
  bool failed = false;

  void feed(std::string_view chunk) {
    std::string bytes = carried + std::string(chunk);
    std::size_t at = 0;
    while (!failed) {
      std::size_t used = 0;
      const auto event = reader.next(bytes.data() + at, bytes.size() - at, used);
      at += used;
      if (event.kind == ReadEvent::need_more) break;
      events.push_back(describe(event));
      failed = event.kind == ReadEvent::failed;
    }
    carried = bytes.substr(at);
  }
  std::string all() const {
    std::string out;
    for (const auto& e : events) out += (out.empty() ? "" : " ") + e;
    return out;
  }
};

std::string read_all(const std::string& bytes) {
  Feeder feeder;
  feeder.feed(bytes);
  return feeder.all();
}

TEST(WsFrames, ReadsWhatClientsSendAndRefusesWhatTheyMustNot) {
  const std::string big(300, 'b');
  const FrameBits open{.fin = false};
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"text", client_frame(1, "hello"), "text:hello"},
      {"binary", client_frame(2, std::string("\0\xff", 2)), "binary:" + std::string("\0\xff", 2)},
      {"empty text", client_frame(1, ""), "text:"},
      {"several in one read, in order", client_frame(1, "a") + client_frame(1, "b"), "text:a text:b"},
      {"16-bit length", client_frame(1, big), "text#300"},
      {"64-bit length at the limit", client_frame(1, std::string(kMax, 'x')), "text#65536"},
      {"over the limit", client_frame(1, std::string(kMax + 1, 'x')), "failed:1009"},
      {"fragments around a ping", client_frame(1, "he", open) + client_frame(9, "p") + client_frame(0, "llo"),
       "ping:p text:hello"},
      {"empty fragments", client_frame(2, "", open) + client_frame(0, "", open) + client_frame(0, "x"), "binary:x"},
      {"fragments over the limit together",
       client_frame(1, std::string(40000, 'x'), open) + client_frame(0, std::string(30000, 'x')), "failed:1009"},
      {"a character split between fragments", client_frame(1, "\xc3", open) + client_frame(0, "\xa9"), "text:\xc3\xa9"},
      {"ping, pong, close",
       client_frame(9, "abc") + client_frame(10, "xyz") + client_frame(8, close_payload(4000, "bye")),
       "ping:abc pong:xyz close:4000:bye"},
      {"close without a code", client_frame(8, ""), "close:0:"},
      {"close codes in use", client_frame(8, close_payload(1013)) + client_frame(8, close_payload(3000)),
       "close:1013: close:3000:"},
      {"close codes at the ends of their ranges",
       client_frame(8, close_payload(1014)) + client_frame(8, close_payload(4999)), "close:1014: close:4999:"},
      {"unmasked", client_frame(1, "hi", {.masked = false}), "failed:1002"},
      {"reserved bit on text", client_frame(1, "hi", {.rsv = 4}), "failed:1002"},
      {"reserved bit on a continuation", client_frame(1, "h", open) + client_frame(0, "i", {.rsv = 1}), "failed:1002"},
      {"reserved bit on a ping", client_frame(9, "", {.rsv = 2}), "failed:1002"},
      {"reserved data opcode", client_frame(3, "hi"), "failed:1002"},
      {"reserved control opcode", client_frame(11, ""), "failed:1002"},
      {"fragmented ping", client_frame(9, "p", open), "failed:1002"},
      {"control payload over 125", client_frame(9, std::string(126, 'p')), "failed:1002"},
      {"continuation without a message", client_frame(0, "x"), "failed:1002"},
      {"new message inside a fragmented one", client_frame(1, "a", open) + client_frame(1, "b"), "failed:1002"},
      {"16-bit length for a short payload", client_frame(1, "abc", {.length_form = 16}), "failed:1002"},
      {"64-bit length for a short payload", client_frame(1, big, {.length_form = 64}), "failed:1002"},
      {"text that is not UTF-8", client_frame(1, "caf\xe9"), "failed:1007"},
      {"binary that is not UTF-8", client_frame(2, "caf\xe9"), "binary:caf\xe9"},
      {"close with one byte", client_frame(8, "\x03"), "failed:1002"},
      {"close code reserved (1005)", client_frame(8, close_payload(1005)), "failed:1002"},
      {"close code reserved (1015)", client_frame(8, close_payload(1015)), "failed:1002"},
      {"close code below 1000", client_frame(8, close_payload(999)), "failed:1002"},
      {"close code unassigned", client_frame(8, close_payload(2999)), "failed:1002"},
      {"close reason not UTF-8", client_frame(8, close_payload(1000, "\xff")), "failed:1002"},
      {"close code past the application range", client_frame(8, close_payload(5000)), "failed:1002"},
      {"close code 65535", client_frame(8, close_payload(65535)), "failed:1002"},
      {"close code 1004", client_frame(8, close_payload(1004)), "failed:1002"},
      {"close code 1006", client_frame(8, close_payload(1006)), "failed:1002"},
      {"64-bit length with its top bit set", std::string("\x81\xff\x80\0\0\0\0\0\0\0\x1b\x7f\xa5\x42", 14),
       "failed:1002"},
      // A text fragment that no later one can mend fails at once, without waiting for the last.
      {"first fragment never UTF-8", client_frame(1, "ok\xff", open), "failed:1007"},
      {"later fragment never UTF-8", client_frame(1, "ok", open) + client_frame(0, "\xc3\x28", open), "failed:1007"},
      {"a surrogate begun in a fragment", client_frame(1, "\xed\xa0", open), "failed:1007"},
      {"a character cut at a fragment's end waits", client_frame(1, "ab\xf0\x9f\x98", open), ""},
      {"binary fragments are not text", client_frame(2, "\xff", open), ""},
  };
  for (const auto& [name, bytes, expected] : cases) EXPECT_EQ(read_all(bytes), expected) << name;
}

TEST(WsFrames, AStreamSplitAnywhereReadsTheSame) {
  const FrameBits open{.fin = false};
  const std::string stream = client_frame(1, std::string(200, 'a'), open) + client_frame(9, "ping") +
                             client_frame(0, "end") + client_frame(1, "{\"type\":\"ice\"}") +
                             client_frame(8, close_payload(1000));
  const std::string whole = read_all(stream);
  ASSERT_EQ(whole, "ping:ping text#203 text:{\"type\":\"ice\"} close:1000:");
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    Feeder feeder;
    feeder.feed(stream.substr(0, split));
    feeder.feed(stream.substr(split));
    ASSERT_EQ(feeder.all(), whole) << "split at " << split;
  }
  // One byte at a time.
  Feeder slow;
  for (char c : stream) slow.feed(std::string_view(&c, 1));
  EXPECT_EQ(slow.all(), whole);
}

TEST(WsFrames, WritesFinalUnmaskedFramesWithTheShortestLength) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "\x81\x00"s},
      {125, "\x81\x7d"s},
      {126, "\x81\x7e\x00\x7e"s},
      {65535, "\x81\x7e\xff\xff"s},
      {65536, "\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00"s},
  };
  for (const auto& [size, head] : cases) {
    std::string out = "before";
    const std::string payload(size, 'p');
    append_frame(out, Opcode::text, payload);
    EXPECT_EQ(out, "before" + head + payload) << size;
  }
  std::string out;
  append_close(out, close_code::going_away);
  append_frame(out, Opcode::pong, "ok");
  EXPECT_EQ(out, std::string("\x88\x02\x03\xe9\x8a\x02ok", 8));
}

TEST(WsFrames, Utf8IsCheckedStrictly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii, longer than one word", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"\xc0\x80", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // a continuation on its own
      {"\xe2\x82", false},          // cut short
      {"abcdefgh\xff", false},      // right after a run of plain words
      {"abcdefghijklmno\xc3", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(valid_utf8(text), valid) << text;
}

TEST(WsFrames, TheCheckedPrefixStopsAtTheFirstCharacterThatIsNotWhole) {
  struct Case {
    std::string text;
    std::size_t checked;
    bool broken;
  };
  const std::vector<Case> cases = {
      {"", 0, false},
      {"caf\xc3\xa9", 5, false},
      {"caf\xc3", 3, false},       // cut short: more may come
      {"\xf0\x9f\x98", 0, false},  // three of four bytes
      {"ab\xc3\x28", 2, true},     // the second byte is no continuation
      {"ab\xe0\x80", 2, true},     // an overlong form begun
      {"ab\xf4\x90", 2, true},     // above U+10FFFF begun
      {"ab\xc0", 2, true},         // never a lead byte
      {"ab\xc3\xa9\xe2\x82", 4, false},
  };
  for (const auto& c : cases) {
    bool broken = !c.broken;
    EXPECT_EQ(utf8_checked_prefix(c.text, broken), c.checked) << c.text;
    EXPECT_EQ(broken, c.broken) << c.text;
  }
}

}  // namespace
}  // namespace nuvora::ws
