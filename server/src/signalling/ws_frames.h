#pragma once
// WebSocket framing for the server side of the signalling socket (RFC 6455, no extensions): reads
// the masked frames a client sends, one event at a time and straight from the receive buffer, and
// writes the unmasked frames the server sends. The rules are those Boost.Beast applies, which
// served these sockets first: the same frames are refused with the same close codes. Pure, no I/O.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvora::ws {

enum class Opcode : std::uint8_t { cont = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

namespace close_code {
inline constexpr std::uint16_t normal = 1000;
inline constexpr std::uint16_t going_away = 1001;
inline constexpr std::uint16_t protocol_error = 1002;
inline constexpr std::uint16_t bad_payload = 1007;
inline constexpr std::uint16_t too_big = 1009;
}  // namespace close_code

struct ReadEvent {
  enum Kind { need_more, text, binary, ping, pong, close, failed };
  Kind kind = need_more;
  // A whole message, a ping or pong payload, or a close reason. It points into the bytes given to
  // FrameReader::next (or into the reader, for a message that came in fragments) and stays valid
  // until the next call.
  std::string_view payload;
  // close: the peer's code (0 when it sent none); failed: the code to close the connection with.
  std::uint16_t code = 0;
};

class FrameReader {
 public:
  explicit FrameReader(std::size_t max_message) : max_message_(max_message) {}

  // Decodes the next event from the front of `data`, unmasking payloads in place, and sets `used`
  // to the bytes it took. need_more: the rest is an unfinished frame; keep the bytes from `used` on
  // and call again once more have come. After `failed` the connection is to be closed.
  ReadEvent next(char* data, std::size_t size, std::size_t& used);

 private:
  struct Header {
    bool fin = false;
    Opcode op = Opcode::cont;
    std::size_t size = 0;  // header bytes
    std::uint64_t length = 0;
    unsigned char key[4] = {};
  };
  enum class Step { done, more, failed };
  Step header(const unsigned char* p, std::size_t size, Header& h, std::uint16_t& code) const;
  ReadEvent control(const Header& h, char* payload) const;
  ReadEvent data(const Header& h, char* payload, bool& complete);
  // After a fragment that is not the last: nothing yet, or the failure of a text that can never
  // be UTF-8 (`complete` is then set).
  ReadEvent fragment_read(bool& complete);

  std::size_t max_message_;
  bool in_message_ = false;  // fragments of a message have come, its last one has not
  Opcode message_op_ = Opcode::text;
  std::string fragments_;
  bool fragments_done_ = false;  // fragments_ was handed out as a whole message
  std::size_t checked_ = 0;      // bytes of fragments_ known to be whole UTF-8 characters
};

// Whether a peer may send this close code.
bool valid_close_code(std::uint16_t code);

// True when `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);
// The bytes of `text` that are whole well-formed characters, from its start up to the first that is
// not; `broken` tells whether that one can never become one (it is not just cut short).
std::size_t utf8_checked_prefix(std::string_view text, bool& broken);

// Appends one unmasked, final frame.
void append_frame(std::string& out, Opcode op, std::string_view payload);
// Appends a close frame with this code and no reason.
void append_close(std::string& out, std::uint16_t code);

}  // namespace nuvora::ws
