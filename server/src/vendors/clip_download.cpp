// The cloud clip's bytes, fetched by the server for the page's download: the window cannot save a
// cross-origin link, and the address comes only from fal's own result (kept in ClipLinks).
#include <string>

#include "config/vendor_settings.h"
#include "outbound/url.h"
#include "vendors/cloud_services.h"

namespace nuvora {

namespace {

constexpr std::size_t kMaxClipBytes = 128 * 1024 * 1024;

// MP4 and MOV name their brand in the first box; WebM starts with the EBML magic.
bool looks_like_video(const OutboundReply& reply) {
  if (reply.content_type.rfind("video/", 0) == 0) return true;
  const std::string_view body = reply.body;
  return (body.size() >= 8 && body.substr(4, 4) == "ftyp") || body.rfind("\x1A\x45\xDF\xA3", 0) == 0;
}

}  // namespace

bool clip_address_allowed(const std::string& address) {
  const auto url = parse_url(address);
  return url && (url->scheme == "https" || is_loopback_host(url->host));
}

void CloudServices::talking_video_clip(const nlohmann::json& body, ReplyFn reply) {
  const auto key = body.value("clipKey", nlohmann::json());
  if (!key.is_string() || key.get<std::string>().empty())
    return reply(error_reply(400, "Field \"clipKey\" must be the key of a generated clip"));
  const auto address = clips_.find(key.get<std::string>());
  if (!address)
    return reply(error_reply(404, "The studio server no longer has this clip; generate it again to download it"));
  run_on(video_pool_, std::move(reply), [this, address = *address] {
    if (!clip_address_allowed(address)) throw VendorFailure(502, "fal named a clip address that is not https");
    // fal's result files are public; the key stays on fal's API hosts.
    auto fetch = request("GET", address);
    fetch.time_limit = std::max(time_limit_, std::chrono::milliseconds(120'000));
    fetch.max_reply_bytes = kMaxClipBytes;
    auto got = call_vendor(context(), "fal", fetch);
    if (!looks_like_video(got)) throw VendorFailure(502, "fal's clip address did not answer with a video");
    ApiReply out;
    out.raw_type = got.content_type.rfind("video/", 0) == 0 ? got.content_type : "video/mp4";
    out.raw = std::move(got.body);
    return out;
  });
}

}  // namespace nuvora
