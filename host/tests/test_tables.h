#pragma once
// Small in-memory asset tables for tests: real Brotli entries, plus deliberately broken ones.

#include <brotli/encode.h>

#include <deque>
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace nuvora::assets::testing {

class TableBuilder {
 public:
  TableBuilder& add(std::string key, std::string_view content) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
    out.resize(size);
    return add_stored(std::move(key), std::move(out), content.size());
  }
  // An entry whose stored bytes and recorded size are whatever the test says (a corrupted entry, say).
  TableBuilder& add_stored(std::string key, std::vector<unsigned char> stored, std::size_t recorded_size = 0) {
    keys_.push_back(std::move(key));
    blobs_.push_back(std::move(stored));
    entries_.push_back({keys_.back(), blobs_.back().data(), blobs_.back().size(), recorded_size});
    return *this;
  }
  AssetTable build() {
    std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
    return AssetTable(entries_, {});
  }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<unsigned char>> blobs_;
  std::vector<AssetEntry> entries_;
};

inline std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace nuvora::assets::testing
