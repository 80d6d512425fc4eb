#pragma once
// Starts the real server in-process on an ephemeral loopback port and keeps its log lines.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server.h"

namespace nuvora::test {

class TestServer {
 public:
  explicit TestServer(ServerOptions options = defaults(), std::unique_ptr<SpeechEngine> engine = nullptr);
  ~TestServer();

  static ServerOptions defaults();
  Server& server() { return *server_; }
  std::uint16_t port() const { return server_->port(); }
  const std::string& token() const { return server_->token(); }
  std::string bearer() const { return "Bearer " + token(); }
  std::vector<std::string> log_lines() const;

 private:
  std::shared_ptr<std::mutex> log_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<Server> server_;
};

// Polls until `condition` holds or the limit has passed.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace nuvora::test
