#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace nuvora::assets {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<Bytes> decompress(const unsigned char* data, std::size_t stored_size, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // Sized, not reserved: the decoder fills it in place and it never grows or moves. With all the input
  // and all the room given, one call either finishes or tells what is wrong.
  Bytes out(size);
  std::size_t available_in = stored_size;
  const std::uint8_t* next_in = data;
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  // Anything else is damage: more output than recorded, a truncated stream, fewer bytes than recorded
  // or bytes after the end of the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) return std::nullopt;
  return out;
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
