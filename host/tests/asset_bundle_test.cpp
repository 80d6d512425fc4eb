#include "asset_bundle.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets/asset_table.h"
#include "content_policy.h"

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
  // The entry document is stored with its content security policy, which lists the scripts' digests.
  std::vector<std::string> digests;
  for (const auto& [key, bytes] : files) {
    if (key.ends_with(".js") || key.ends_with(".JS")) digests.push_back(script_digest(bytes));
  }
  const auto& entry = files.at(std::string(kEntryKey));
  const std::string html = with_content_policy(std::string(entry.begin(), entry.end()), digests);
  files[std::string(kEntryKey)] = {html.begin(), html.end()};
  return files;
}

TEST(AssetBundle, EveryFileBecomesOneEntryThatDecompressesToItsBytes) {
  const auto originals = read_fixture_files();
  const auto bundled = bundle_folder(FIXTURE_UI);
  ASSERT_EQ(bundled.size(), originals.size());
  for (const BundledFile& file : bundled) {
    ASSERT_TRUE(originals.contains(file.key)) << file.key;
    EXPECT_EQ(file.size, originals.at(file.key).size()) << file.key;
    const auto bytes = assets::decompress(file.compressed.data(), file.compressed.size(), file.size);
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

// Counts what the Brotli decoder allocates, to see the memory that serving one entry costs beside it.
struct DecoderMemory {
  std::size_t now = 0;
  std::size_t peak = 0;
  static void* allocate(void* opaque, std::size_t size) {
    auto* self = static_cast<DecoderMemory*>(opaque);
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    *block = size;
    self->now += size;
    self->peak = std::max(self->peak, self->now);
    return reinterpret_cast<unsigned char*>(block) + sizeof(std::max_align_t);
  }
  static void release(void* opaque, void* address) {
    if (address == nullptr) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(address) - sizeof(std::max_align_t));
    static_cast<DecoderMemory*>(opaque)->now -= *block;
    std::free(block);
  }
};

TEST(AssetBundle, ALargeFileDecodesWithADecoderFarSmallerThanTheFile) {
  // 384 KiB of text that repeats only at long range, like a big script bundle.
  const fs::path folder = fs::temp_directory_path() / ("nuvora-bundle-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string text;
  for (int line = 0; text.size() < 384 * 1024; ++line) {
    text += "export const value" + std::to_string(line * 7919 % 100003) + " = compute(" + std::to_string(line) + ");\n";
  }
  std::ofstream(folder / "big.js", std::ios::binary) << text;
  const auto bundled = bundle_folder(folder);
  fs::remove_all(folder);
  ASSERT_EQ(bundled.size(), 1u);

  DecoderMemory memory;
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(DecoderMemory::allocate, DecoderMemory::release, &memory);
  std::string out(text.size(), '\0');
  std::size_t available_in = bundled[0].compressed.size();
  const std::uint8_t* next_in = bundled[0].compressed.data();
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const auto result =
      BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(decoder);
  ASSERT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(out, text);
  // The window bounds the ring buffer; with Brotli's default window it would be a 512 KiB one.
  EXPECT_LT(memory.peak, 192u * 1024);
}

TEST(AssetBundle, RefusesSomethingThatIsNotAFolder) {
  EXPECT_THROW(bundle_folder(fs::path(FIXTURE_UI) / "index.html"), std::runtime_error);
  EXPECT_THROW(bundle_folder(fs::path(FIXTURE_UI) / "no-such-folder"), std::runtime_error);
}

}  // namespace
}  // namespace nuvora::tools
