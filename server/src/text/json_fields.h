#pragma once
// Reading typed fields out of a JSON request body, with the user-facing message for a field that is
// missing or of the wrong type. Readers throw FieldError; routes turn it into a 400 reply.
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace nuvora {

class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Request bodies nest at most this deep (the studio's own nest four levels at most).
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether no array or object in `text` nests deeper than `limit`. Stops at the first bracket too
// deep, so a body of millions of "[" costs nothing but the scan up to it; strings are skipped.
bool json_depth_within(std::string_view text, std::size_t limit);

// Request bodies hold at most this many values (members, elements and the scalars in them). The
// studio's own hold a few dozen; a parsed value costs 16 bytes and more, so a body of tens of
// megabytes of "[]," or "{}," would otherwise build gigabytes.
inline constexpr std::size_t kMaxJsonValues = 1024;

// The reason a request body is refused by its shape alone (not JSON, not an object at the top,
// deeper than kMaxJsonDepth, more than kMaxJsonValues values), or nothing. One pass that builds
// nothing and stops at the first fault.
std::optional<std::string> json_shape_refusal(std::string_view body);

// Parses a request body that passes json_shape_refusal (throws FieldError otherwise): the shape is
// checked before the parser builds anything.
nlohmann::json parse_json_object(const std::string& body);

std::string required_string(const nlohmann::json& body, const char* name);
// Absent, null and "" all read as nothing; any other non-string is an error.
std::optional<std::string> optional_string(const nlohmann::json& body, const char* name);
bool required_bool(const nlohmann::json& body, const char* name);
bool optional_bool(const nlohmann::json& body, const char* name, bool fallback);
double required_number(const nlohmann::json& body, const char* name);

// Number of Unicode code points in UTF-8 text (the JSON parser has already rejected bad UTF-8).
std::size_t utf8_length(const std::string& text);
std::string trim(const std::string& text);

}  // namespace nuvora
