#pragma once
#include <string>

namespace nuvora {
// A fresh access token for this process: 32 bytes from the kernel's random source, as hex.
std::string make_session_token();
}  // namespace nuvora
