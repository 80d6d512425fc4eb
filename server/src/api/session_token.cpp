#include "api/session_token.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace nuvora {

std::string make_session_token() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) throw std::runtime_error("no random source for the access token");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

}  // namespace nuvora
