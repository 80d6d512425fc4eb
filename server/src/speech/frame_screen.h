#pragma once
// The recognition socket's frames are read by Boost.Beast, which takes two things the WebSocket
// rules forbid: close codes past 4999 (it echoes them) and a 64-bit length with its top bit set
// (it answers "too big", 1009). FrameScreen follows the client's frames in the bytes as they arrive
// and turns those two into forms Beast itself refuses with 1002: the close code into 999, the
// length into a non-minimal one. Everything else passes untouched. Pure, no I/O.
#include <cstddef>
#include <cstdint>

namespace nuvora {

class FrameScreen {
 public:
  // Follows `size` more bytes of the client's stream, rewriting them in place where needed.
  void scan(char* data, std::size_t size);

 private:
  void header_done();
  void close_code_byte(char* at);

  unsigned char header_[14] = {};
  char* where_[14] = {};  // where each header byte lies, when it came in the current piece
  std::size_t have_ = 0, need_ = 2;
  std::uint64_t remaining_ = 0;  // payload bytes of the current frame still to come
  bool close_ = false;
  std::size_t code_seen_ = 0;  // close code bytes seen so far
  char* code_at_[2] = {};
  unsigned char code_[2] = {};
  bool done_ = false;  // the connection is failing: nothing more to follow
};

}  // namespace nuvora
