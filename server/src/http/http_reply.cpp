/*
 * Builds complete replies from a ReplyContext: each builder sets the status and version, has
 * common_headers add the shared fields, and fills in the rest. prepare_payload comes last because
 * it derives Content-Length from the body as it then stands.
 */
#include "http/http_reply.h"

namespace nuvora {
namespace {

void common_headers(StringResponse& response, const ReplyContext& context) {
  response.set(http::field::server, "nuvora-server");
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  if (context.cors_origin) {
    response.set(http::field::access_control_allow_origin, *context.cors_origin);
    // The reply names one origin, so a cache must not reuse it for another.
    response.set(http::field::vary, "Origin");
  }
  // How this is expressed depends on the HTTP version, which the builders therefore set first.
  response.keep_alive(context.keep_alive);
}

}  // namespace

StringResponse json_response(const ReplyContext& context, unsigned status, const nlohmann::json& body) {
  StringResponse response{static_cast<http::status>(status), context.version};
  common_headers(response, context);
  response.set(http::field::content_type, "application/json");
  // Invalid UTF-8 in a string, such as text echoed from a client, becomes U+FFFD; the default
  // handler would throw here.
  response.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  response.prepare_payload();
  return response;
}

StringResponse raw_response(const ReplyContext& context, unsigned status, const std::string& content_type,
                            std::string body) {
  StringResponse response{static_cast<http::status>(status), context.version};
  common_headers(response, context);
  response.set(http::field::content_type, content_type);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

StringResponse error_response(const ReplyContext& context, unsigned status, std::string_view message) {
  return json_response(context, status, nlohmann::json{{"error", message}});
}

StringResponse preflight_response(const ReplyContext& context, bool private_network) {
  StringResponse response{http::status::no_content, context.version};
  common_headers(response, context);
  response.set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
  response.set(http::field::access_control_allow_headers, "Authorization, Content-Type, X-Fal-Target-Url");
  // In seconds: a browser may reuse this answer for up to ten minutes before asking again.
  response.set(http::field::access_control_max_age, "600");
  if (private_network) response.set("Access-Control-Allow-Private-Network", "true");
  response.prepare_payload();
  return response;
}

}  // namespace nuvora
