#pragma once
// A redis-server of its own for a test (Debian's package): loopback only, an ephemeral port, no
// persistence, so that a restart starts empty, as after a crash of a Redis without persistence.
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "support/process.h"

namespace nuvora::test {

class RedisServer {
 public:
  // With a password, clients must AUTH (requirepass). `bind`: the addresses to listen on.
  explicit RedisServer(std::string password = "", std::string bind = "127.0.0.1")
      : password_(std::move(password)), bind_(std::move(bind)) {
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
      port_ = free_port();
      start();
    }
    if (!process_) throw std::runtime_error("redis-server did not start");
  }

  std::uint16_t port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // Starts it (again) on the same port; false when it did not come up.
  bool start() {
    auto process = std::make_unique<Process>(
        other_program, "redis-server",
        std::vector<std::string>{"--port", std::to_string(port_), "--bind", bind_, "--save", "", "--appendonly", "no",
                                 "--dir", "/tmp", "--daemonize", "no", "--protected-mode", "yes", "--requirepass",
                                 password_, "--enable-debug-command", "yes"},
        true);
    if (!process->wait_for(std::regex("Ready to accept connections"), 10s)) return false;
    process_ = std::move(process);
    return true;
  }
  // Ends it at once, as a crash would.
  void kill() {
    if (!process_) return;
    process_->signal(SIGKILL);
    process_->wait_exit();
    process_.reset();
  }

  // Runs one command on a connection of its own; the reply as text (integers as digits, nil as "").
  std::string call(const std::vector<std::string>& args) const {
    const timeval limit{2, 0};
    std::unique_ptr<redisContext, void (*)(redisContext*)> c(redisConnectWithTimeout("127.0.0.1", port_, limit),
                                                             redisFree);
    if (!c || c->err) return "(unreachable)";
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    auto* reply =
        static_cast<redisReply*>(redisCommandArgv(c.get(), static_cast<int>(args.size()), argv.data(), lengths.data()));
    if (reply == nullptr) return "(no reply)";
    std::string text = reply->type == REDIS_REPLY_INTEGER ? std::to_string(reply->integer)
                       : reply->str != nullptr            ? std::string(reply->str, reply->len)
                                                          : "";
    freeReplyObject(reply);
    return text;
  }

  // A loopback port free a moment ago.
  static std::uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
  }

 private:
  std::string password_;
  std::string bind_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace nuvora::test
