#pragma once
// What one server process tells another about the members of their shared rooms. Everything a
// process has for another one in a turn of its Redis thread leaves in one PUBLISH, as a batch of
// notes: "<kind><to> <from> <length>\n<body>", where to and from are membership ids (no blanks).
#include <charconv>
#include <string>
#include <string_view>

namespace nuvora::shared {

enum class NoteKind : char {
  relay = 'm',   // body: a signalling frame for `to`, from its peer `from`
  joined = 'j',  // `from` (body: its process) is now the peer of `to`
  left = 'l',    // `from` has left the room of `to`
};

struct Note {
  NoteKind kind;
  std::string_view to, from, body;
};

inline void append_note(std::string& batch, NoteKind kind, std::string_view to, std::string_view from,
                        std::string_view body) {
  batch += static_cast<char>(kind);
  batch += to;
  batch += ' ';
  batch += from;
  batch += ' ';
  batch += std::to_string(body.size());
  batch += '\n';
  batch += body;
}

// Calls `each(note)` for every note in order; false when the batch is malformed (the notes before
// the fault have been handled).
template <typename F>
bool read_notes(std::string_view batch, F&& each) {
  while (!batch.empty()) {
    const char kind = batch.front();
    if (kind != 'm' && kind != 'j' && kind != 'l') return false;
    const auto end = batch.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view head = batch.substr(1, end - 1);
    const auto first = head.find(' ');
    const auto second = first == std::string_view::npos ? first : head.find(' ', first + 1);
    if (second == std::string_view::npos || first == 0 || second == first + 1) return false;
    const std::string_view length_text = head.substr(second + 1);
    std::size_t length = 0;
    const auto [ptr, ec] = std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
    if (length_text.empty() || ec != std::errc{} || ptr != length_text.data() + length_text.size()) return false;
    if (length > batch.size() - end - 1) return false;
    each(Note{static_cast<NoteKind>(kind), head.substr(0, first), head.substr(first + 1, second - first - 1),
              batch.substr(end + 1, length)});
    batch.remove_prefix(end + 1 + length);
  }
  return true;
}

}  // namespace nuvora::shared
