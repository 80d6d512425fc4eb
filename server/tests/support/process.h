#pragma once
// Child processes for the tests that run programs: nuvora-server itself, and redis-server for the
// rooms shared between server processes. Every wait has a limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nuvora::test {

using namespace std::chrono_literals;

// Marks the constructor for programs other than nuvora-server. An empty tag, so a braced argument
// list meant for the server can never be taken for a program name.
struct OtherProgram {};
inline constexpr OtherProgram other_program{};

class Process {
 public:
  // nuvora-server with these arguments, its standard output read together with its standard error.
  // `env` replaces the environment when given (as NAME=value texts).
  explicit Process(std::vector<std::string> args, std::optional<std::vector<std::string>> env = std::nullopt)
      : Process(other_program, NUVORA_SERVER_BINARY, std::move(args), true, std::move(env)) {}
  // Any program; with keep_stdout its standard output is read together with its standard error.
  Process(OtherProgram, const std::string& binary, std::vector<std::string> args, bool keep_stdout = false,
          std::optional<std::vector<std::string>> env = std::nullopt) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    if (keep_stdout) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Nothing else of the test's (its client sockets) may live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
      for (auto& e : *env) envp.push_back(e.data());
      envp.push_back(nullptr);
    }
    if (posix_spawnp(&pid_, binary.c_str(), &actions, nullptr, argv.data(), env ? envp.data() : environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    err_ = fds[0];
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(err_);
  }
  // Reads the process's stderr until `pattern` matches or the limit passes.
  std::optional<std::smatch> wait_for(const std::regex& pattern, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::smatch match;
      if (std::regex_search(output_, match, pattern)) return match;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const auto n = read(err_, chunk, sizeof chunk);
      if (n <= 0) return std::regex_search(output_, match, pattern) ? std::optional(match) : std::nullopt;
      output_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The exit status, or nothing if it does not end within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  void signal(int number) { kill(pid_, number); }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string output_;
};

inline const std::regex kListening(R"(listening on http://127\.0\.0\.1:(\d+))");

}  // namespace nuvora::test
