#pragma once
// The interface's build output, compiled into the executable as Brotli-compressed entries. Lookups are
// exact; every lookup decompresses afresh and nothing is kept between requests.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nuvora::assets {

struct AssetEntry {
  std::string_view key;  // "/" + path relative to the build output, e.g. "/assets/index-1a2b.js"
  const unsigned char* data;
  std::size_t stored_size;  // compressed size
  std::size_t size;         // size of the file the entry was made from
};

using Bytes = std::vector<unsigned char>;

// Anything that can answer "the bytes of this key, or nothing".
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<Bytes> get(std::string_view key) const = 0;
};

class AssetTable final : public AssetSource {
 public:
  // `entries` must be sorted by key (the generator writes them so).
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_digests)
      : entries_(entries), script_digests_(script_digests) {}

  // The decompressed bytes, or nothing when the key is absent or its bytes do not decompress.
  std::optional<Bytes> get(std::string_view key) const override;
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }
  // "'sha256-<base64>'" per script file of the build output; the entry document's policy lists them.
  std::span<const std::string_view> script_digests() const { return script_digests_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_digests_;
};

// Brotli decoding into a buffer whose initial capacity is the stored size, through 4 KiB work buffers;
// when the output outgrows that capacity the buffer takes the entry's recorded size at once. A stream
// that does not end exactly at the recorded size (longer, shorter, trailing bytes, damaged) yields nothing.
std::optional<Bytes> decompress(const unsigned char* data, std::size_t stored_size, std::size_t size);

// The table generated from the interface build and linked into the host.
const AssetTable& embedded_assets();

}  // namespace nuvora::assets
