#pragma once
// JSON responses with the headers every reply carries, and the CORS preflight answer.
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nuvora {

namespace http = boost::beast::http;
using StringResponse = http::response<http::string_body>;

struct ReplyContext {
  unsigned version = 11;
  bool keep_alive = true;
  std::optional<std::string> cors_origin;  // an allowed Origin to echo, if the request had one
};

StringResponse json_response(const ReplyContext& context, unsigned status, const nlohmann::json& body);
// A body passed on as it came, with its own type (the fal proxy's replies).
StringResponse raw_response(const ReplyContext& context, unsigned status, const std::string& content_type,
                            std::string body);
StringResponse error_response(const ReplyContext& context, unsigned status, std::string_view message);
StringResponse preflight_response(const ReplyContext& context, bool private_network);

}  // namespace nuvora
