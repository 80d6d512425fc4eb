/*
 * Checks a JSON scanner that reports what it reads as events to a handler instead of building a
 * document. Validity is judged against nlohmann::json on the same texts, so the expected answers
 * are not written out by hand. Structure and decoded strings are judged by a handler that writes
 * the events into one line of text. A last test feeds in nesting deep enough to exhaust the stack
 * of a scanner that recursed per level.
 */
#include "text/json_scan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nuvora {
namespace {

// Writes the events back out as a compact trace, so that the structure can be compared.
struct Trace {
  std::string out;
  void open(bool object) { out += object ? "{" : "["; }
  // The event does not say what is being closed, so objects and arrays both end in a round bracket
  // in the trace.
  void close() { out += ")"; }
  void key(std::string_view name) { out += "k:" + std::string(name) + " "; }
  void scalar(JsonKind kind, std::string_view text) {
    static const char* names[] = {"null", "bool", "num", "str:"};
    // Indexes by the enum's value, so the names must stay in the order of JsonKind. Only strings
    // show text after the name; a number appears as plain "num".
    out += names[static_cast<int>(kind)];
    out += std::string(text) + " ";
  }
};

bool scan(const std::string& text) {
  Trace trace;
  return json_scan(text, trace);
}

TEST(JsonScan, AgreesWithAFullParserOnWhatIsValid) {
  const std::vector<std::string> cases = {
      "{}",
      "[]",
      "0",
      "-0",
      "1.5e+3",
      "\"\"",
      "true",
      "null",
      " {\"a\" : [1, {\"b\":null}] } ",
      "{\"a\":1,\"a\":2}",
      "[[[[[]]]]]",
      "\"\\u00e9\\ud83d\\ude42\\n\\\"\"",
      "\"caf\xc3\xa9 \xf0\x9f\x99\x82\"",
      // and what is not
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{a:1}",
      "{'a':1}",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      "tru",
      "nul",
      "True",
      "[1 2]",
      "{\"a\":1 \"b\":2}",
      "{} {}",
      "[]]",
      "\"a",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      std::string("\"a\x01\""),
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe2\x82\"",
      "NaN",
      "[1]x",
      "\"\t\"",
  };
  // Valid and invalid texts run through the same comparison; their grouping is for the reader
  // only.
  for (const auto& text : cases) {
    EXPECT_EQ(scan(text), nlohmann::json::accept(text)) << text;
  }
}

TEST(JsonScan, ReportsStructureAndDecodedStrings) {
  // In the second case the key is written with the escape for t and must arrive as "type", so keys
  // are decoded just like values.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"ice","n":[1,true,null]})", "{k:type str:ice k:n [num bool null ))"},
      {R"({"\u0074ype":"a\/b\\c\"d"})", "{k:type str:a/b\\c\"d )"},
      {R"(["\ud83d\ude42", "x"])", "[str:\xf0\x9f\x99\x82 str:x )"},
      {R"({"a":{},"b":[]})", "{k:a {)k:b [))"},
  };
  for (const auto& [text, trace] : cases) {
    Trace t;
    ASSERT_TRUE(json_scan(text, t)) << text;
    EXPECT_EQ(t.out, trace) << text;
  }
}

TEST(JsonScan, DeepNestingNeedsNoStack) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(scan(deep));
  // Without the closing brackets the same depth must be refused, so the scanner has to know at the
  // end that levels are still open.
  EXPECT_FALSE(scan(std::string(200000, '[')));
}

}  // namespace
}  // namespace nuvora
