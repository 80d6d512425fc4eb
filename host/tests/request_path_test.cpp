#include "assets/request_path.h"

#include <gtest/gtest.h>

#include "test_tables.h"

namespace nuvora::assets {
const AssetTable& fixture_assets();
}

namespace nuvora::assets {
namespace {

using testing::as_text;

struct PathCase {
  const char* path;
  const char* served_key;  // which fixture file answers
  const char* content_type;
};

class RequestPathRule : public ::testing::TestWithParam<PathCase> {};

std::string fixture_text(const char* key) {
  const auto bytes = fixture_assets().get(key);
  return bytes ? as_text(*bytes) : "<missing " + std::string(key) + ">";
}

TEST_P(RequestPathRule, ServesTheExpectedAssetAndType) {
  const PathCase& c = GetParam();
  const ServeResult result = serve_request_path(fixture_assets(), c.path);
  ASSERT_TRUE(result.found) << result.error;
  EXPECT_EQ(as_text(result.asset.bytes), fixture_text(c.served_key));
  EXPECT_EQ(result.asset.content_type, c.content_type);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, RequestPathRule,
    ::testing::Values(PathCase{"/", "/index.html", "text/html"}, PathCase{"", "/index.html", "text/html"},
                      PathCase{"/index.html", "/index.html", "text/html"},
                      PathCase{"/personas/marcus.jpg", "/personas/marcus.jpg", "image/jpeg"},
                      PathCase{"/logo.png", "/logo.png", "image/png"},
                      PathCase{"/assets/app-1a2b3c.js", "/assets/app-1a2b3c.js", "text/javascript"},
                      PathCase{"/assets/style-9z8y.css/", "/assets/style-9z8y.css", "text/css"},  // one trailing slash
                      PathCase{"/assets/LEGACY.JS", "/assets/LEGACY.JS", "text/javascript"},      // extension case
                      PathCase{"/assets/icon.bin", "/assets/icon.bin", "image/png"},              // signature wins
                      PathCase{"/assets/mislabelled.png", "/assets/mislabelled.png", "image/png"},
                      PathCase{"/assets/vision-4d5e.wasm", "/assets/vision-4d5e.wasm", "application/wasm"},
                      PathCase{"/assets/selfie-7f8a.tflite", "/assets/selfie-7f8a.tflite", "application/octet-stream"},
                      PathCase{"/my%20docs/read%20me.txt", "/my docs/read me.txt", "text/html"},  // unknown extension
                      PathCase{"/about", "/about.html", "text/html"},
                      PathCase{"/guide", "/guide/index.html", "text/html"},
                      PathCase{"/guide/", "/guide/index.html", "text/html"},
                      PathCase{"/settings", "/index.html", "text/html"},
                      PathCase{"/deep/link/to/view", "/index.html", "text/html"},
                      PathCase{"//", "/index.html", "text/html"}, PathCase{"/%zz", "/index.html", "text/html"},
                      PathCase{"/assets/%E0%A4%A.js", "/index.html", "text/javascript"}));

TEST(PercentDecoding, DecodesUtf8AndReplacesWhatIsNot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/my%20docs", "/my docs"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/%e2%82%ac", "/\xE2\x82\xAC"},  // lower-case escapes
      {"/100%", "/100%"},               // escape cut short stays as written
      {"/%4", "/%4"},
      {"/%zz%41", "/%zzA"},
      {"/%FF", "/\xEF\xBF\xBD"},                                // not UTF-8 at all
      {"/%C3", "/\xEF\xBF\xBD"},                                // truncated sequence
      {"/%E2%82x", "/\xEF\xBF\xBDx"},                           // one replacement for the broken prefix
      {"/%80%80", "/\xEF\xBF\xBD\xEF\xBF\xBD"},                 // each lone continuation byte
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not characters
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(percent_decode(raw), decoded) << raw;
}

TEST(ContentTypes, SignatureThenExtensionThenHtml) {
  const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0};
  const Bytes plain{'h', 'i'};
  EXPECT_EQ(content_type_for("picture.css", png), "image/png");
  EXPECT_EQ(content_type_for("picture", jpeg), "image/jpeg");
  EXPECT_EQ(content_type_for("x.HTML", plain), "text/html");
  EXPECT_EQ(content_type_for("x.Css", plain), "text/css");
  EXPECT_EQ(content_type_for("x.jpg", plain), "image/jpeg");
  EXPECT_EQ(content_type_for("x.webp", plain), "text/html");
  EXPECT_EQ(content_type_for("noextension", plain), "text/html");
  EXPECT_EQ(content_type_for("x.js.map", plain), "text/html");
}

TEST(AssetLookup, CorruptedEntryFallsThroughToTheNextCandidate) {
  testing::TableBuilder builder;
  builder.add("/index.html", "entry")
      .add_stored("/broken", {0x1b, 0xff, 0x00, 0x42})  // not a Brotli stream
      .add("/broken.html", "the html neighbour")
      .add_stored("/truncated.css", {})
      .add("/truncated.css.html", "after the truncated one");
  const AssetTable table = builder.build();

  EXPECT_FALSE(table.get("/broken").has_value());
  EXPECT_EQ(as_text(serve_request_path(table, "/broken").asset.bytes), "the html neighbour");
  EXPECT_EQ(as_text(serve_request_path(table, "/truncated.css").asset.bytes), "after the truncated one");
}

TEST(AssetLookup, ExactAndCaseSensitiveKeys) {
  testing::TableBuilder builder;
  builder.add("/index.html", "entry").add("/Logo.png", "upper");
  const AssetTable table = builder.build();
  EXPECT_TRUE(table.get("/Logo.png").has_value());
  EXPECT_FALSE(table.get("/logo.png").has_value());
  EXPECT_FALSE(table.get("Logo.png").has_value());
  EXPECT_FALSE(table.get("/Logo.png/").has_value());
}

TEST(AssetLookup, AnEntryThatDoesNotDecodeToExactlyItsRecordedSizeCountsAsCorrupt) {
  testing::TableBuilder reference;
  reference.add("/a", "content").add("/empty", "");
  const AssetTable table = reference.build();
  const AssetEntry& good = *table.find("/a");
  const std::vector<unsigned char> stream(good.data, good.data + good.stored_size);
  std::vector<unsigned char> padded = stream;
  padded.push_back(0x00);
  const std::vector<unsigned char> truncated(stream.begin(), stream.end() - 1);

  struct Case {
    const char* what;
    const std::vector<unsigned char>& stored;
    std::size_t recorded_size;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"as stored", stream, good.size, "content"},
      {"a byte more recorded than the stream holds", stream, good.size + 1, std::nullopt},
      {"a byte less recorded than the stream holds", stream, good.size - 1, std::nullopt},
      {"nothing recorded for a stream with content", stream, 0, std::nullopt},
      {"a byte after the end of the stream", padded, good.size, std::nullopt},
      {"the stream cut short", truncated, good.size, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bytes = decompress(c.stored.data(), c.stored.size(), c.recorded_size);
    EXPECT_EQ(bytes ? std::optional(as_text(*bytes)) : std::nullopt, c.decoded) << c.what;
  }
  const AssetEntry& empty = *table.find("/empty");
  EXPECT_EQ(decompress(empty.data, empty.stored_size, empty.size), Bytes{});
}

TEST(AssetLookup, WithoutAnEntryDocumentTheRequestFailsWithItsPath) {
  testing::TableBuilder builder;
  builder.add("/app.js", "x");
  const AssetTable table = builder.build();
  const ServeResult result = serve_request_path(table, "/missing%20page");
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.error, "asset not found: /missing%20page");
}

}  // namespace
}  // namespace nuvora::assets
