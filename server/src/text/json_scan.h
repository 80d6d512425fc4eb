#pragma once
// A validating single-pass JSON reader (RFC 8259: strict grammar, UTF-8, surrogate pairs) that
// reports structure to a visitor without building a document. Signalling messages are read on the
// relay path, where a document per message is the largest cost. Iterative, so nesting depth costs
// heap, not stack.
//
// The visitor provides:
//   void open(bool object);          // '{' or '['
//   void close();                    // '}' or ']'
//   void key(std::string_view name); // decoded
//   void scalar(JsonKind kind, std::string_view text);  // decoded text for strings, empty otherwise
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace nuvora {

enum class JsonKind { null, boolean, number, string };

namespace json_scan_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  template <typename Visitor>
  bool run(Visitor& visitor);

 private:
  bool skip_space() {
    while (p_ != end_ && is_space(*p_)) ++p_;
    return p_ != end_;
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  bool number();
  bool string(std::string_view& out);
  bool escape();
  template <typename Visitor>
  bool member_key(Visitor& visitor);

  const char* p_;
  const char* end_;
  std::string decoded_;
};

inline bool Reader::number() {
  if (p_ != end_ && *p_ == '-') ++p_;
  if (p_ == end_) return false;
  if (*p_ == '0') {
    ++p_;
  } else if (is_digit(*p_)) {
    while (p_ != end_ && is_digit(*p_)) ++p_;
  } else {
    return false;
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  return true;
}

// After a backslash: decodes one escape into decoded_.
inline bool Reader::escape() {
  if (p_ == end_) return false;
  const char c = *p_++;
  switch (c) {
    case '"':
      decoded_ += '"';
      return true;
    case '\\':
      decoded_ += '\\';
      return true;
    case '/':
      decoded_ += '/';
      return true;
    case 'b':
      decoded_ += '\b';
      return true;
    case 'f':
      decoded_ += '\f';
      return true;
    case 'n':
      decoded_ += '\n';
      return true;
    case 'r':
      decoded_ += '\r';
      return true;
    case 't':
      decoded_ += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  const auto hex4 = [this](std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int v = hex_value(*p_++);
      if (v < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
  };
  std::uint32_t cp = 0;
  if (!hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate on its own
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  utf8::append(decoded_, cp);
  return true;
}

// At an opening quote; `out` views the decoded text (the input itself when nothing was escaped).
inline bool Reader::string(std::string_view& out) {
  ++p_;
  const char* start = p_;
  bool escaped = false;
  decoded_.clear();
  for (;;) {
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c < 0x20) return false;
    if (c == '\\') {
      if (!escaped) decoded_.assign(start, p_);
      escaped = true;
      ++p_;
      if (!escape()) return false;
      continue;
    }
    std::size_t n = 1;
    if (c >= 0x80) {
      n = utf8::sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return false;
    }
    if (escaped) decoded_.append(p_, n);
    p_ += n;
  }
  out = escaped ? std::string_view(decoded_) : std::string_view(start, static_cast<std::size_t>(p_ - start));
  ++p_;
  return true;
}

template <typename Visitor>
bool Reader::member_key(Visitor& visitor) {
  std::string_view name;
  if (!skip_space() || *p_ != '"' || !string(name)) return false;
  visitor.key(name);
  if (!skip_space() || *p_ != ':') return false;
  ++p_;
  return true;
}

template <typename Visitor>
bool Reader::run(Visitor& visitor) {
  std::vector<bool> open;  // the containers around the current point; true for an object
  for (;;) {
    // A value.
    if (!skip_space()) return false;
    const char c = *p_;
    if (c == '{' || c == '[') {
      ++p_;
      const bool object = c == '{';
      visitor.open(object);
      if (!skip_space()) return false;
      if (*p_ == (object ? '}' : ']')) {
        ++p_;
        visitor.close();
      } else {
        open.push_back(object);
        if (object && !member_key(visitor)) return false;
        continue;
      }
    } else if (c == '"') {
      std::string_view text;
      if (!string(text)) return false;
      visitor.scalar(JsonKind::string, text);
    } else if (c == 't' || c == 'f') {
      if (!literal(c == 't' ? "true" : "false")) return false;
      visitor.scalar(JsonKind::boolean, {});
    } else if (c == 'n') {
      if (!literal("null")) return false;
      visitor.scalar(JsonKind::null, {});
    } else {
      if (!number()) return false;
      visitor.scalar(JsonKind::number, {});
    }
    // After a complete value: the end, a comma before the next one, or closing brackets.
    for (;;) {
      if (open.empty()) return !skip_space();
      if (!skip_space()) return false;
      const char d = *p_++;
      if (d == ',') {
        if (open.back() && !member_key(visitor)) return false;
        break;
      }
      if (d != (open.back() ? '}' : ']')) return false;
      open.pop_back();
      visitor.close();
    }
  }
}

}  // namespace json_scan_detail

// True when `text` is exactly one valid JSON value; the visitor has then seen all of it.
template <typename Visitor>
bool json_scan(std::string_view text, Visitor& visitor) {
  json_scan_detail::Reader reader(text);
  return reader.run(visitor);
}

}  // namespace nuvora
