#pragma once
// The sidecar's log: where it lives, what of it the window shows, and the server's own reason when it
// stops at start. Text in, text out; the file itself is written by the shell.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora::sidecar {

// $XDG_STATE_HOME/nuvora/server.log, or ~/.local/state/nuvora/server.log when XDG_STATE_HOME is unset,
// empty or relative (desktops ignore a relative one too). Empty when neither is known.
std::string server_log_path(std::string_view xdg_state_home, std::string_view home);

// A log past this size is moved aside to server.log.1 (replacing the older one) before more is written.
inline constexpr std::size_t kLogRotateBytes = 2 * 1024 * 1024;

// The last lines of a program's output, kept as it arrives in chunks that may split lines.
class OutputTail {
 public:
  explicit OutputTail(std::size_t keep_lines) : keep_(keep_lines) {}
  void append(std::string_view chunk);
  // Complete lines and the unfinished one, oldest first, without empty lines.
  std::vector<std::string> lines() const;
  void clear();

 private:
  void push(std::string line);
  std::size_t keep_;
  std::deque<std::string> lines_;
  std::string partial_;
};

// What the server said when it gave up: its last "nuvora-server: …" line without the prefix (the
// usage text that may follow an option error is not the reason). Without one, a server ended by a
// signal says nothing of why (its last line is whatever it logged before), and one that exited by
// itself is taken at its last line. Empty when there is nothing to tell.
std::string exit_reason(const std::vector<std::string>& lines, bool by_signal);

}  // namespace nuvora::sidecar
