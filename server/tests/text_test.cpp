#include <gtest/gtest.h>

#include "request_log.h"
#include "speech/wav.h"
#include "text/base64.h"
#include "text/json_fields.h"

namespace nuvora {
namespace {

TEST(Base64, EncodesTheStandardAlphabetWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), encoded);
    EXPECT_EQ(base64_decoded_size(encoded), plain.size()) << encoded;
  }
}

TEST(Base64, RejectsMalformedText) {
  for (const char* bad : {"Zg=", "Zm9v!A==", "Z===", "Zm=v", "Zm9v\n", "Zg==Zg=="}) {
    EXPECT_FALSE(base64_decoded_size(bad)) << bad;
  }
}

TEST(Wav, WritesAMono16BitHeaderAndLittleEndianSamples) {
  const auto wav = encode_wav({1, -2, 32767}, 22050);
  ASSERT_EQ(wav.size(), 44u + 6u);
  const auto u32 = [&](std::size_t at) {
    return wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) | (static_cast<std::uint32_t>(wav[at + 3]) << 24);
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 6u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), 22050u);
  EXPECT_EQ(u32(28), 44100u);
  EXPECT_EQ(wav[22], 1);  // one channel
  EXPECT_EQ(wav[34], 16);
  EXPECT_EQ(u32(40), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()),
            (std::vector<std::uint8_t>{0x01, 0x00, 0xfe, 0xff, 0xff, 0x7f}));
}

TEST(JsonFields, BodiesAreRefusedByShapeBeforeAnythingIsBuilt) {
  const auto values = [](std::size_t n, const std::string& unit) {
    std::string items;
    for (std::size_t i = 0; i < n; ++i) items += (i ? "," : "") + unit;
    return items;
  };
  // {"a":[…]} counts the object, its array and what is in it.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"text":"[[[{{{","n":[1,{"b":[2]}]})", std::nullopt},
      {"{\"a\":[" + values(1022, "0") + "]}", std::nullopt},
      {"{\"a\":[" + values(1023, "0") + "]}", "more than 1024 values"},
      {"{\"a\":[" + values(1023, "{}") + "]}", "more than 1024 values"},
      {"{\"a\":[" + values(600, "[[]]") + "]}", "more than 1024 values"},
      {"{" + values(1025, R"("k":1)") + "}", "more than 1024 values"},
      {"[" + values(5, "{}") + "]", "must be a JSON object"},
      {"\"text\"", "must be a JSON object"},
      {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", "deeper than 64 levels"},
      {"{\"a\":1} {}", "not valid JSON"},
      {"{\"a\":[1,]}", "not valid JSON"},
  };
  for (const auto& [body, refusal] : cases) {
    const auto got = json_shape_refusal(body);
    ASSERT_EQ(got.has_value(), refusal.has_value()) << body.substr(0, 60) << ": " << got.value_or("");
    if (got) {
      EXPECT_NE(got->find(*refusal), std::string::npos) << *got;
    }
  }
}

TEST(JsonFields, ReadsTypedFieldsAndNamesTheWrongOne) {
  const auto body = parse_json_object(R"({"s":"x","e":"","b":true,"n":5,"z":null,"w":3})");
  EXPECT_EQ(required_string(body, "s"), "x");
  EXPECT_EQ(optional_string(body, "e"), std::nullopt);
  EXPECT_EQ(optional_string(body, "z"), std::nullopt);
  EXPECT_TRUE(required_bool(body, "b"));
  EXPECT_TRUE(optional_bool(body, "missing", true));
  EXPECT_EQ(required_number(body, "n"), 5);
  const std::vector<std::pair<std::function<void()>, std::string>> failures = {
      {[&] { required_string(body, "missing"); }, "Missing field \"missing\""},
      {[&] { required_string(body, "w"); }, "\"w\" must be a string"},
      {[&] { optional_string(body, "b"); }, "\"b\" must be a string"},
      {[&] { required_bool(body, "s"); }, "\"s\" must be true or false"},
      {[&] { required_number(body, "s"); }, "\"s\" must be a number"},
      {[] { parse_json_object("{\"a\":"); }, "not valid JSON"},
      {[] { parse_json_object("[1]"); }, "must be a JSON object"},
      {[] { parse_json_object("\"\xff\""); }, "not valid JSON"},
  };
  for (const auto& [call, message] : failures) {
    try {
      call();
      ADD_FAILURE() << "no error for: " << message;
    } catch (const FieldError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

TEST(JsonFields, CountsCodePointsAndTrims) {
  EXPECT_EQ(utf8_length("h\xc3\xa9llo \xe2\x80\x94 \xf0\x9f\x99\x82"), 9u);
  EXPECT_EQ(trim(" \t a b \n"), "a b");
  EXPECT_EQ(trim("   "), "");
}

TEST(RequestLog, KeepsThePathOnlyAndNeutralisesControlCharacters) {
  const auto line =
      request_log_line("127.0.0.1", "GET", "/api/session?token=secret#x", 200, std::chrono::microseconds(1500));
  EXPECT_EQ(line, "127.0.0.1 GET /api/session 200 1.5ms");
  const auto forged = request_log_line("127.0.0.1", "GET", "/a\r\n127.0.0.1 GET /b", 404, {});
  EXPECT_EQ(forged.find('\n'), std::string::npos);
  EXPECT_EQ(forged.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace nuvora
