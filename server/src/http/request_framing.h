#pragma once
// How a request's bytes are framed and addressed, beyond what the HTTP parser checks: the
// Transfer-Encoding that decides where a body ends, an Expect that waits for a go-ahead, and a
// target in absolute form. Pure rules over header values; HttpSession applies them.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

struct FramingRefusal {
  unsigned status;
  std::string message;
};

// The Transfer-Encoding values joined as one list (empty when the request has none). Only chunked,
// applied once and last, gives a body an end this server can find; anything else would leave the
// body to be read as the next request, so it is refused and the connection closed.
std::optional<FramingRefusal> check_transfer_encoding(std::string_view codings, bool has_transfer_encoding,
                                                      bool has_content_length, unsigned version);

enum class ExpectVerdict { none, send_continue, refuse };
// "100-continue" (any case) asks for an interim 100 before the body is sent; other expectations
// cannot be met (417).
ExpectVerdict check_expect(std::string_view expect, bool has_expect);

struct RequestTarget {
  std::optional<std::string> authority;  // set for an absolute-form target: the host it names
  std::string origin_form;               // "/path?query", the part routes read
};
// Splits "http://host:port/path?query" into its authority and "/path?query"; an origin-form target
// comes back as it is. Nothing for a target that is neither (an unknown scheme, no authority).
std::optional<RequestTarget> split_target(std::string_view target);

// A WebSocket upgrade's key: exactly one, 16 bytes in base64 (24 characters with padding).
bool websocket_key_valid(std::string_view key, std::size_t count);

}  // namespace nuvora
