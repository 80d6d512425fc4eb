#include "support/test_server.h"

#include <thread>

namespace nuvora::test {

ServerOptions TestServer::defaults() {
  ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.threads = 2;
  options.extra_origins = {"http://127.0.0.1:4173"};
  return options;
}

TestServer::TestServer(ServerOptions options, std::unique_ptr<SpeechEngine> engine) {
  auto mutex = log_mutex_;
  auto log = log_;
  server_ = std::make_unique<Server>(
      std::move(options),
      [mutex, log](const std::string& line) {
        std::lock_guard lock(*mutex);
        log->push_back(line);
      },
      std::move(engine));
  server_->start();
}

TestServer::~TestServer() { server_->stop(); }

std::vector<std::string> TestServer::log_lines() const {
  std::lock_guard lock(*log_mutex_);
  return *log_;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace nuvora::test
