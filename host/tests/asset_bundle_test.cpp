#include "asset_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets/asset_table.h"

namespace nuvora::assets {
const AssetTable& fixture_assets();
}

namespace nuvora::tools {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<unsigned char>> read_fixture_files() {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& item : fs::recursive_directory_iterator(FIXTURE_UI)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    files["/" + fs::relative(item.path(), FIXTURE_UI).generic_string()] = {std::istreambuf_iterator<char>(in),
                                                                          std::istreambuf_iterator<char>()};
  }
  return files;
}

TEST(AssetBundle, EveryFileBecomesOneEntryThatDecompressesToItsBytes) {
  const auto originals = read_fixture_files();
  const auto bundled = bundle_folder(FIXTURE_UI);
  ASSERT_EQ(bundled.size(), originals.size());
  for (const BundledFile& file : bundled) {
    ASSERT_TRUE(originals.contains(file.key)) << file.key;
    const auto bytes = assets::decompress(file.compressed.data(), file.compressed.size());
    ASSERT_TRUE(bytes.has_value()) << file.key;
    EXPECT_EQ(*bytes, originals.at(file.key)) << file.key;
  }
}

TEST(AssetBundle, TheCompiledTableAnswersEveryKeyWithTheFileBytes) {
  const auto originals = read_fixture_files();
  const assets::AssetTable& table = assets::fixture_assets();
  ASSERT_EQ(table.entries().size(), originals.size());
  for (const auto& [key, bytes] : originals) {
    const auto served = table.get(key);
    ASSERT_TRUE(served.has_value()) << key;
    EXPECT_EQ(*served, bytes) << key;
  }
  // Keys keep their spaces and case exactly.
  EXPECT_TRUE(table.get("/my docs/read me.txt").has_value());
  EXPECT_TRUE(table.get("/assets/LEGACY.JS").has_value());
}

TEST(AssetBundle, OneDigestPerScriptFileMatchingAnIndependentSha256) {
  // Expected values from `openssl dgst -sha256 -binary FILE | base64`.
  const std::vector<std::string> expected{
      "'sha256-8M4O5vz5Qipd++VWDg1nt3N1DA1GZl8/nRNj+64RGd0='",  // assets/LEGACY.JS
      "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='",  // assets/app-1a2b3c.js
  };
  const assets::AssetTable& table = assets::fixture_assets();
  std::vector<std::string> digests(table.script_digests().begin(), table.script_digests().end());
  EXPECT_EQ(digests, expected);
  for (const std::string& digest : digests) EXPECT_EQ(digest.size(), 53u);
}

TEST(AssetBundle, RefusesSomethingThatIsNotAFolder) {
  EXPECT_THROW(bundle_folder(fs::path(FIXTURE_UI) / "index.html"), std::runtime_error);
  EXPECT_THROW(bundle_folder(fs::path(FIXTURE_UI) / "no-such-folder"), std::runtime_error);
}

}  // namespace
}  // namespace nuvora::tools
