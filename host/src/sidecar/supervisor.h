#pragma once
// What the window does about its studio server, as a state machine without I/O: the shell reports
// health probes and process exits, and does what the returned action says. The window starts its own
// server only when nothing answers at the address, restarts that one when it stops after having run,
// and leaves a server it did not start alone (when that one stays away, it starts its own).

#include <string>
#include <vector>

namespace nuvora::sidecar {

enum class Phase {
  checking,  // the first probe has not answered yet
  starting,  // our server is starting (or starting again)
  running,   // our server answers
  external,  // a server this window did not start answers
  lost,      // the server that answered stopped, and nothing answers now
  failed,    // our server could not start; waits for Retry
};

enum class Action { none, spawn, stop };

struct Status {
  Phase phase = Phase::checking;
  std::string message;                // for the user; empty while all is well
  std::vector<std::string> log_tail;  // the server's last lines, where they explain a failure
  int generation = 0;                 // counts the times a server came to answer
};

const char* phase_name(Phase phase);

class Supervisor {
 public:
  // `address` as the user reads it, e.g. "127.0.0.1:8787".
  explicit Supervisor(std::string address);

  Action on_probe(bool answered);
  // Our process ended; `reason` is what it said last, `tail` its last lines.
  Action on_exit(const std::string& reason, const std::vector<std::string>& tail);
  // Our process has not answered within the start limit; the shell ends it.
  Action on_start_timeout(const std::vector<std::string>& tail);
  Action on_missing_binary(const std::string& looked_in);
  // The user pressed Retry: start our own unless a server answers.
  Action on_retry();

  const Status& status() const { return status_; }
  bool owns_process() const { return owned_; }

 private:
  void answered();
  Action spawn(std::string message);
  void fail(std::string message, std::vector<std::string> tail);

  std::string address_;
  Status status_;
  bool owned_ = false;  // our process exists (started and not yet ended)
  bool our_server_ran_ = false;
  int probes_lost_ = 0;  // probes in a row that found nothing after an outside server stopped
};

// An outside server that stays away this many probes (about a second apart) is replaced by our own,
// so a second window whose first one closed keeps working; a server restarted by hand is back sooner.
inline constexpr int kTakeOverAfterProbes = 8;

inline constexpr int kDefaultServerPort = 8787;

// The port of the studio server on 127.0.0.1 (NUVORA_SERVER_PORT, for tests and a second studio);
// anything but a whole number from 1 to 65535 gives the default.
int server_port_from(const char* value);

// The status as the page reads it: {"phase","message","logTail","generation","address","logFile"}.
std::string status_json(const Status& status, const std::string& address, const std::string& log_file);

}  // namespace nuvora::sidecar
