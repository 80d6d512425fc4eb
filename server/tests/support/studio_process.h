#pragma once
// A nuvora-server process of its own sharing rooms through a test's Redis (--redis), as the
// shared-rooms tests start several of.
#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include "support/process.h"

namespace nuvora::test {

// Every process hands out this token, as processes behind one address do; the members offer it.
inline constexpr const char* kToken = "shared-rooms-test-token-0123456789abcdef0123456789";

struct Studio {
  std::unique_ptr<Process> process;
  std::uint16_t port = 0;
};

inline Studio start_studio(const std::string& redis_url) {
  Studio studio;
  setenv("NUVORA_ACCESS_TOKEN", kToken, 1);
  studio.process = std::make_unique<Process>(std::vector<std::string>{
      "--port", "0", "--threads", "2", "--quiet", "--allow-origin", "http://127.0.0.1:4173", "--redis", redis_url});
  const auto listening = studio.process->wait_for(kListening, 10s);
  if (!listening) throw std::runtime_error("nuvora-server did not start: " + studio.process->output());
  studio.port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
  if (!studio.process->wait_for(std::regex("sharing rooms through Redis"), 10s))
    throw std::runtime_error("nuvora-server did not reach Redis: " + studio.process->output());
  return studio;
}

}  // namespace nuvora::test
