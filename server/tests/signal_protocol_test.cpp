/*
 * Checks parse_signal and the builders of server messages as plain functions over strings, with no
 * socket involved. Two tests are tables: an accepted text must yield a message with the right type
 * and room, a rejected one no message and an error that contains a given phrase. The others fix
 * the exact error for a type name that is too long or unprintable, and compare the builders'
 * output after parsing, so key order and spacing do not matter.
 */
#include "signalling/signal_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nuvora {
namespace {

using nlohmann::json;

TEST(SignalProtocol, AcceptsTheStudioMessages) {
  struct Case {
    std::string text;
    SignalType type;
    std::optional<std::string> room;
  };
  // The first row fixes the normalising of room codes: " abc234 " loses its blanks and becomes
  // "ABC234". A room of nullopt means the message has no roomId at its top level, which offer and
  // ice may leave out. An empty SDP text and unknown extra keys are accepted too.
  const std::vector<Case> cases = {
      {R"({"type":"join","roomId":" abc234 "})", SignalType::join, "ABC234"},
      {R"({"type":"offer","roomId":"ABC234","sdp":{"type":"offer","sdp":"v=0"}})", SignalType::offer, "ABC234"},
      {R"({"type":"answer","roomId":"ABC234","sdp":{"type":"answer","sdp":"v=0"}})", SignalType::answer, "ABC234"},
      {R"({"type":"ice","roomId":"ABC234","candidate":{"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"u"}})",
       SignalType::ice, "ABC234"},
      {R"({"type":"ice","candidate":null})", SignalType::ice, std::nullopt},
      {R"({"type":"offer","sdp":{"type":"offer","sdp":""},"extra":[1,2]})", SignalType::offer, std::nullopt},
      // Nested fields of the same names do not count; a repeated key counts with its last value.
      {R"({"type":"ice","candidate":{"type":"join","roomId":5,"sdp":1},"x":{"roomId":[]}})", SignalType::ice,
       std::nullopt},
      {R"({"type":"ice","type":"join","roomId":7,"roomId":"AB"})", SignalType::join, "AB"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_signal(c.text);
    // This has to be an ASSERT, because the next lines dereference the optional message.
    ASSERT_TRUE(parsed.message) << c.text << " -> " << parsed.error;
    EXPECT_EQ(parsed.message->type, c.type) << c.text;
    EXPECT_EQ(parsed.message->room_code, c.room) << c.text;
  }
}

TEST(SignalProtocol, ExplainsWhatIsWrongWithABadMessage) {
  // Each reason is a fragment of the expected error, so the wording around it may change. A good
  // value does not help when the same key follows with a bad one: the sdp object followed by 5 is
  // refused. The 100000 open brackets must end in an ordinary error, however deep the nesting.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not valid JSON"},
      {"{\"type\":", "not valid JSON"},
      {"[\"join\"]", "must be a JSON object"},
      {"\"join\"", "must be a JSON object"},
      {"{}", "needs a \"type\" string"},
      {R"({"type":7})", "needs a \"type\" string"},
      {R"({"type":"hello"})", "Unknown message type \"hello\""},
      {R"({"type":"join"})", "\"join\" needs a \"roomId\""},
      {R"({"type":"join","roomId":42})", "\"roomId\" must be a string"},
      {R"({"type":"join","roomId":"TOO-LONG-FOR-A-ROOM"})", "Room codes are"},
      {R"({"type":"join","roomId":"ROOM-10"})", "Room codes are"},
      {R"({"type":"offer","roomId":"ABC"})", "offer: \"sdp\" must be a session description"},
      {R"({"type":"offer","sdp":"v=0"})", "offer: \"sdp\" must be a session description"},
      {R"({"type":"answer","sdp":{"type":"answer"}})", "answer: \"sdp\" needs its SDP text"},
      {R"({"type":"ice"})", "ice: \"candidate\" must be an ICE candidate"},
      {R"({"type":"ice","candidate":"candidate:1"})", "ice: \"candidate\" must be an ICE candidate"},
      {R"({"type":"offer","sdp":{"type":"offer","sdp":"v=0"},"sdp":5})", "\"sdp\" must be a session description"},
      {R"({"type":"answer","sdp":{"sdp":"v=0","sdp":null}})", "answer: \"sdp\" needs its SDP text"},
      {R"({"type":"offer","sdp":{"inner":{"sdp":"v=0"}}})", "offer: \"sdp\" needs its SDP text"},
      {R"({"type":"join","roomId":"AB"} trailing)", "not valid JSON"},
      {R"([{"type":"join","roomId":"AB"}])", "must be a JSON object"},
      {std::string(100000, '['), "not valid JSON"},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = parse_signal(text);
    EXPECT_FALSE(parsed.message) << text;
    EXPECT_NE(parsed.error.find(reason), std::string::npos) << text << " -> " << parsed.error;
  }
}

TEST(SignalProtocol, NeverEchoesUnprintableOrLongTypeNames) {
  // The literal is split because a hex escape swallows every hex digit after it: "\x01b" would be
  // the single character 0x1b, not 0x01 followed by b.
  for (const std::string& name : {std::string(40, 'x'), std::string("a\x01"
                                                                    "b")}) {
    // dump() escapes the control character, so the text is valid JSON and it is the type name that
    // gets refused, not the syntax.
    const auto parsed = parse_signal(json{{"type", name}}.dump());
    EXPECT_EQ(parsed.error, "Unknown message type");
  }
}

TEST(SignalProtocol, ServerMessagesCarryTypeRoomAndCount) {
  EXPECT_EQ(json::parse(joined_message("ABC234", 2)),
            (json{{"type", "joined"}, {"roomId", "ABC234"}, {"peerCount", 2}}));
  EXPECT_EQ(json::parse(peer_joined_message("ABC234")), (json{{"type", "peer-joined"}, {"roomId", "ABC234"}}));
  EXPECT_EQ(json::parse(peer_left_message("ABC234")), (json{{"type", "peer-left"}, {"roomId", "ABC234"}}));
  // The quotes inside the text must be escaped by the builder, or the parse here would fail.
  EXPECT_EQ(json::parse(error_message("Room \"X\" is full")),
            (json{{"type", "error"}, {"message", "Room \"X\" is full"}}));
}

}  // namespace
}  // namespace nuvora
