#pragma once
// Build-time side of the asset table: reads a build output folder, compresses every file and writes
// the generated sources that the host compiles in.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora::tools {

// Brotli window of every entry (64 KiB less 16 bytes). The decoder's ring buffer is the window, so
// serving an asset costs the asset plus about 130 KiB of decoder whatever its size; the largest window
// saves under 3 % of a script's stored bytes and would let the decoder take 4 MiB.
inline constexpr int kWindowBits = 16;

// The entry document, which gets the content security policy (content_policy.h).
inline constexpr std::string_view kEntryKey = "/index.html";

struct BundledFile {
  std::string key;       // "/" + path relative to the folder, with "/" separators
  std::size_t size = 0;  // the file's own size
  std::vector<unsigned char> compressed;
  std::string script_digest;  // "'sha256-<base64>'" for script files, else empty
};

// Every regular file under `folder`, sorted by key, Brotli-compressed (quality 11, window kWindowBits);
// the entry document with its content security policy inserted.
std::vector<BundledFile> bundle_folder(const std::filesystem::path& folder);

// "'sha256-" + standard Base64 of the SHA-256 of `bytes` + "'".
std::string script_digest(const std::vector<unsigned char>& bytes);

// Writes <out>/<function>.cpp (the table), <out>/<function>.bin (the bytes) and <out>/<function>.S
// (which pulls the bytes into read-only data). The table is reachable as
// `const nuvora::assets::AssetTable& nuvora::assets::<function>()`.
void write_generated_sources(const std::vector<BundledFile>& files, const std::filesystem::path& out,
                             const std::string& function);

}  // namespace nuvora::tools
