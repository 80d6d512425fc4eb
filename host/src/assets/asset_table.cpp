#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace nuvora::assets {

namespace {

constexpr std::size_t kWorkBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<Bytes> decompress(const unsigned char* data, std::size_t stored_size, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // The buffer starts at the stored size; the first time it is full it takes the recorded size in one
  // step rather than doubling its way there, so a request holds at most both for that one move.
  Bytes out;
  out.reserve(stored_size);
  std::array<unsigned char, kWorkBufferSize> output_chunk{};
  std::size_t consumed = 0;  // input handed to the decoder so far, in 4 KiB slices of the stored bytes
  std::size_t available_in = 0;
  const std::uint8_t* next_in = data;
  for (;;) {
    if (available_in == 0 && consumed < stored_size) {
      available_in = std::min(kWorkBufferSize, stored_size - consumed);
      next_in = data + consumed;
      consumed += available_in;
    }
    std::size_t available_out = output_chunk.size();
    std::uint8_t* next_out = output_chunk.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const auto produced = static_cast<std::size_t>(next_out - output_chunk.data());
    // More than recorded means the entry is not what was stored.
    if (produced > size - out.size()) return std::nullopt;
    if (out.size() + produced > out.capacity()) out.reserve(size);
    out.insert(out.end(), output_chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the end of the stream, or fewer bytes than recorded, mean damage too.
        if (available_in != 0 || consumed != stored_size || out.size() != size) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stored_size && available_in == 0) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<Bytes> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(entry->data, entry->stored_size, entry->size);
}

}  // namespace nuvora::assets
