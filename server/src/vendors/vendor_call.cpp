/*
 * Carries out one request to a vendor and turns a failed one into a VendorFailure with a status
 * and a readable text. call_vendor runs the exchange and hands a bad outcome to describe_failure,
 * which draws the vendor's own words from the error body through vendor_message and passes them
 * through the context's Redactor. vendor_json then parses a reply that call_vendor accepted. No
 * state is kept between calls, but the context's redact pointer must be valid, as it is
 * dereferenced unchecked.
 */
#include "vendors/vendor_call.h"

#include <cstdio>

namespace nuvora {
namespace {

constexpr std::size_t kMaxVendorMessage = 200;

// Searches depth first for a non-empty string: an object under four names in this order, an array
// by its first element alone, so [{"msg":"too long"}] gives "too long". Numbers and null give an
// empty string.
std::string text_of(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    for (const char* name : {"message", "msg", "detail", "error"}) {
      if (const auto it = value.find(name); it != value.end()) {
        if (auto text = text_of(*it); !text.empty()) return text;
      }
    }
  }
  if (value.is_array() && !value.empty()) return text_of(value.front());
  return {};
}

std::string clip(std::string text) {
  if (text.size() <= kMaxVendorMessage) return text;
  // text[cut] is the first byte dropped, so a continuation byte there means a split character.
  // With a two-byte character at bytes 199 and 200, cut moves back to 199 and the whole character
  // goes.
  std::size_t cut = kMaxVendorMessage;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
  return text.substr(0, cut) + "…";
}

std::string seconds_text(std::chrono::milliseconds limit) {
  char text[32];
  if (limit.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(limit.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(limit.count()) / 1000.0);
  }
  return text;
}

}  // namespace

Redactor::Redactor(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {}

// One pass per secret that builds the result by appending: replacing in place moves the rest of the
// text for every hit, which is quadratic for a large proxied body full of them.
std::string Redactor::operator()(std::string text) const {
  for (const auto& secret : secrets_) {
    // An empty secret would match at the same place for ever, as from would never advance.
    if (secret.empty()) continue;
    auto at = text.find(secret);
    if (at == std::string::npos) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(secret, from)) {
      out.append(text, from, at - from).append("[key]");
      from = at + secret.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::string vendor_message(const std::string& body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return {};
  std::string text;
  // A name that yields no text does not end the search: {"error":{"code":5},"detail":"busy"} gives
  // "busy".
  for (const char* name : {"error", "detail", "message"}) {
    if (const auto it = json.find(name); json.is_object() && it != json.end()) {
      text = text_of(*it);
      if (!text.empty()) break;
    }
  }
  return clip(text);
}

VendorFailure describe_failure(const VendorContext& context, const char* vendor, const OutboundRequest& request,
                               const OutboundReply& reply) {
  const std::string name(vendor);
  switch (reply.failure) {
    case OutboundFailure::timeout:
      return {504, name + " did not answer within " + seconds_text(request.time_limit)};
    case OutboundFailure::too_large:
      return {502, name + " sent a reply larger than " + std::to_string(request.max_reply_bytes / 1024) + " KiB"};
    case OutboundFailure::cancelled:
      return {503, "The server is shutting down"};
    case OutboundFailure::transport:
      return {502, "Could not reach " + name + ": " + (*context.redact)(reply.detail)};
    case OutboundFailure::none:
      break;
  }
  const std::string said = (*context.redact)(vendor_message(reply.body));
  const std::string status = std::to_string(reply.status);
  std::string text;
  unsigned ours = 502;
  // The refusal concerns this server's key, not the caller, so the status stays 502 and the
  // vendor's number appears in the text alone.
  if (reply.status == 401 || reply.status == 403) {
    text = name + " refused the configured API key (" + status + ")";
  } else if (reply.status == 429) {
    text = name + " is limiting requests on this account (429); try again shortly";
    ours = 429;
  } else {
    text = name + " failed (" + status + ")";
  }
  if (!said.empty()) text += ": " + said;
  return {ours, text};
}

OutboundReply call_vendor(const VendorContext& context, const char* vendor, const OutboundRequest& request) {
  auto reply = perform(request, context.cancel);
  // Redirects count as failures too: 302 lies outside 200 to 299.
  if (reply.failure != OutboundFailure::none || reply.status < 200 || reply.status >= 300)
    throw describe_failure(context, vendor, request, reply);
  return reply;
}

nlohmann::json vendor_json(const char* vendor, const OutboundReply& reply) {
  auto json = nlohmann::json::parse(reply.body, nullptr, false);
  // An empty body is not JSON either, so a 204 that call_vendor accepted would end here.
  if (json.is_discarded()) throw VendorFailure(502, std::string(vendor) + " sent a reply that is not JSON");
  return json;
}

}  // namespace nuvora
