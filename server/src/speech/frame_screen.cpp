#include "speech/frame_screen.h"

#include <algorithm>
#include <cstring>

#include "signalling/ws_frames.h"

namespace nuvora {

namespace {
constexpr std::uint16_t kRefusedCode = 999;  // below the range: refused by every reader
}

void FrameScreen::scan(char* data, std::size_t size) {
  std::fill(std::begin(where_), std::end(where_), nullptr);
  code_at_[0] = code_at_[1] = nullptr;
  std::size_t at = 0;
  while (at < size && !done_) {
    if (remaining_ > 0) {
      if (close_ && code_seen_ < 2) {
        close_code_byte(data + at);
        ++at;
        --remaining_;
        continue;
      }
      const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size - at));
      at += skip;
      remaining_ -= skip;
      continue;
    }
    header_[have_] = static_cast<unsigned char>(data[at]);
    where_[have_] = data + at;
    ++have_;
    ++at;
    if (have_ == 2) {
      const unsigned length = header_[1] & 0x7f;
      need_ = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + ((header_[1] & 0x80) != 0 ? 4 : 0);
    }
    if (have_ == need_) header_done();
  }
}

void FrameScreen::header_done() {
  const unsigned short_length = header_[1] & 0x7f;
  std::uint64_t length = short_length;
  if (short_length == 126) length = (std::uint64_t{header_[2]} << 8) | header_[3];
  if (short_length == 127) {
    if ((header_[2] & 0x80) != 0) {
      // Zero as a 64-bit length is not the shortest form: a protocol error.
      for (int i = 2; i < 10; ++i)
        if (where_[i] != nullptr) *where_[i] = 0;
      done_ = true;
      return;
    }
    length = 0;
    for (int i = 2; i < 10; ++i) length = (length << 8) | header_[i];
  }
  close_ = (header_[0] & 0x0f) == 8;
  code_seen_ = 0;
  remaining_ = length;
  have_ = 0;
  need_ = 2;
}

void FrameScreen::close_code_byte(char* at) {
  code_at_[code_seen_] = at;
  code_[code_seen_] = static_cast<unsigned char>(*at);
  if (++code_seen_ < 2) return;
  const bool masked = (header_[1] & 0x80) != 0;
  const std::size_t key_at = masked ? (header_[1] & 0x7f) == 126 ? 4 : (header_[1] & 0x7f) == 127 ? 10 : 2 : 0;
  const unsigned char k0 = masked ? header_[key_at] : 0, k1 = masked ? header_[key_at + 1] : 0;
  const auto code = static_cast<std::uint16_t>(((code_[0] ^ k0) << 8) | (code_[1] ^ k1));
  if (ws::valid_close_code(code)) return;
  if (code_at_[0] != nullptr) *code_at_[0] = static_cast<char>((kRefusedCode >> 8) ^ k0);
  if (code_at_[1] != nullptr) *code_at_[1] = static_cast<char>((kRefusedCode & 0xff) ^ k1);
  done_ = true;
}

}  // namespace nuvora
