#include "signalling/ws_frames.h"

#include <cstring>

#include "text/utf8.h"

namespace nuvora::ws {
namespace {

bool is_control(Opcode op) { return static_cast<std::uint8_t>(op) >= 8; }

void unmask(char* p, std::uint64_t n, const unsigned char key[4]) {
  const unsigned char repeated[8] = {key[0], key[1], key[2], key[3], key[0], key[1], key[2], key[3]};
  std::uint64_t key8;
  std::memcpy(&key8, repeated, 8);
  std::uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + i, 8);
    v ^= key8;
    std::memcpy(p + i, &v, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(p[i] ^ key[i & 3]);
}

ReadEvent fail(std::uint16_t code) { return {ReadEvent::failed, {}, code}; }

ReadEvent message(Opcode op, std::string_view payload) {
  if (op == Opcode::binary) return {ReadEvent::binary, payload, 0};
  if (!valid_utf8(payload)) return fail(close_code::bad_payload);
  return {ReadEvent::text, payload, 0};
}

}  // namespace

// The registered codes but those that only name a state (1004 is reserved, 1005, 1006 and 1015
// never go on the wire), and 3000-4999 for libraries and applications.
bool valid_close_code(std::uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

std::size_t utf8_checked_prefix(std::string_view text, bool& broken) {
  broken = false;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8::sequence_length(p, end);
    if (n == 0) {
      broken = !utf8::could_continue(p, end);
      break;
    }
    p += n;
  }
  return static_cast<std::size_t>(p - begin);
}

bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    if (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      if ((v & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8::sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

FrameReader::Step FrameReader::header(const unsigned char* p, std::size_t size, Header& h, std::uint16_t& code) const {
  code = close_code::protocol_error;
  if (size < 2) return Step::more;
  const std::size_t short_length = p[1] & 0x7f;
  const bool masked = (p[1] & 0x80) != 0;
  h.size = 2 + (short_length == 126 ? 2 : short_length == 127 ? 8 : 0) + (masked ? 4 : 0);
  if (size < h.size) return Step::more;
  h.fin = (p[0] & 0x80) != 0;
  const bool reserved_bits = (p[0] & 0x70) != 0;
  h.op = static_cast<Opcode>(p[0] & 0x0f);
  switch (h.op) {
    case Opcode::text:
    case Opcode::binary:
      if (in_message_ || reserved_bits) return Step::failed;  // a new message before the last one ended
      break;
    case Opcode::cont:
      if (!in_message_ || reserved_bits) return Step::failed;
      break;
    case Opcode::close:
    case Opcode::ping:
    case Opcode::pong:
      if (!h.fin || short_length > 125 || reserved_bits) return Step::failed;
      break;
    default:
      return Step::failed;  // a reserved opcode
  }
  if (!masked) return Step::failed;  // clients must mask
  h.length = short_length;
  if (short_length == 126) {
    h.length = (std::uint64_t{p[2]} << 8) | p[3];
    if (h.length < 126) return Step::failed;  // not the shortest form
  } else if (short_length == 127) {
    h.length = 0;
    for (int i = 2; i < 10; ++i) h.length = (h.length << 8) | p[i];
    // The most significant bit must be 0: such a length is malformed, not merely too big.
    if (h.length < 65536 || (p[2] & 0x80) != 0) return Step::failed;
  }
  std::memcpy(h.key, p + h.size - 4, 4);
  if (!is_control(h.op)) {
    const std::size_t before = h.op == Opcode::cont ? fragments_.size() : 0;
    if (h.length > max_message_ || before > max_message_ - h.length) {
      code = close_code::too_big;
      return Step::failed;
    }
  }
  return Step::done;
}

ReadEvent FrameReader::control(const Header& h, char* payload) const {
  const std::string_view bytes(payload, h.length);
  if (h.op == Opcode::ping) return {ReadEvent::ping, bytes, 0};
  if (h.op == Opcode::pong) return {ReadEvent::pong, bytes, 0};
  if (bytes.empty()) return {ReadEvent::close, {}, 0};
  if (bytes.size() == 1) return fail(close_code::protocol_error);
  const auto code =
      static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
  if (!valid_close_code(code)) return fail(close_code::protocol_error);
  const auto reason = bytes.substr(2);
  if (!valid_utf8(reason)) return fail(close_code::protocol_error);
  return {ReadEvent::close, reason, code};
}

ReadEvent FrameReader::data(const Header& h, char* payload, bool& complete) {
  const std::string_view bytes(payload, h.length);
  if (h.op != Opcode::cont) {
    if (h.fin) {
      complete = true;
      return message(h.op, bytes);  // the common case: one frame, read in place
    }
    in_message_ = true;
    message_op_ = h.op;
    fragments_.assign(bytes);
    checked_ = 0;
    return fragment_read(complete);
  }
  fragments_.append(bytes);
  if (!h.fin) return fragment_read(complete);
  in_message_ = false;
  fragments_done_ = true;
  complete = true;
  return message(message_op_, fragments_);
}

// A text message is checked fragment by fragment, so one that can never be UTF-8 fails at once;
// only a character cut at the fragment's end waits for the next one.
ReadEvent FrameReader::fragment_read(bool& complete) {
  if (message_op_ != Opcode::text) return {};
  bool broken = false;
  checked_ += utf8_checked_prefix(std::string_view(fragments_).substr(checked_), broken);
  if (!broken) return {};
  complete = true;
  return fail(close_code::bad_payload);
}

ReadEvent FrameReader::next(char* data_in, std::size_t size, std::size_t& used) {
  used = 0;
  if (fragments_done_) {
    fragments_.clear();
    fragments_done_ = false;
  }
  for (;;) {
    Header h;
    std::uint16_t code = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data_in + used);
    const std::size_t left = size - used;
    const Step step = header(p, left, h, code);
    if (step == Step::failed) return fail(code);
    if (step == Step::more || left - h.size < h.length) return {};
    char* payload = data_in + used + h.size;
    unmask(payload, h.length, h.key);
    used += h.size + static_cast<std::size_t>(h.length);
    if (is_control(h.op)) return control(h, payload);
    bool complete = false;
    auto event = data(h, payload, complete);
    if (complete) return event;
  }
}

void append_frame(std::string& out, Opcode op, std::string_view payload) {
  char head[10];
  std::size_t n = 0;
  head[n++] = static_cast<char>(0x80 | static_cast<std::uint8_t>(op));
  const std::uint64_t length = payload.size();
  if (length < 126) {
    head[n++] = static_cast<char>(length);
  } else if (length <= 0xffff) {
    head[n++] = 126;
    head[n++] = static_cast<char>(length >> 8);
    head[n++] = static_cast<char>(length & 0xff);
  } else {
    head[n++] = 127;
    for (int shift = 56; shift >= 0; shift -= 8) head[n++] = static_cast<char>((length >> shift) & 0xff);
  }
  out.append(head, n);
  out.append(payload);
}

void append_close(std::string& out, std::uint16_t code) {
  const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
  append_frame(out, Opcode::close, std::string_view(payload, 2));
}

}  // namespace nuvora::ws
