// libFuzzer target for everything that reads outside input: signalling messages and the frames that
// carry them, room codes, the JSON bodies of the voice and talking-video endpoints, HTTP request
// heads and the access checks, and what arrives from Redis for shared rooms (the notes other
// processes publish) with the Redis address of the command line.
// The first byte picks the parser; the rest is the input.
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/support/frames.h"
#include "api/api_router.h"
#include "api/talking_video_api.h"
#include "api/voice_api.h"
#include "http/request_gate.h"
#include "request_log.h"
#include "signalling/room_code.h"
#include "signalling/shared_rooms/notes.h"
#include "signalling/shared_rooms/redis_url.h"
#include "signalling/signal_protocol.h"
#include "signalling/ws_frames.h"
#include "text/base64.h"
#include "text/json_fields.h"
#include "text/json_scan.h"

namespace {

using namespace nuvora;

struct NoVisitor {
  void open(bool) {}
  void close() {}
  void key(std::string_view) {}
  void scalar(JsonKind, std::string_view) {}
};

// Numbers beyond the range of a double: JSON.parse (and the relay's reader) take them, nlohmann
// refuses them.
bool may_overflow_double(std::string_view input) {
  std::size_t digits = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c >= '0' && c <= '9') {
      if (++digits >= 300) return true;
    } else {
      if ((c == 'e' || c == 'E') && digits > 0) return true;
      if (c != '.') digits = 0;
    }
  }
  return false;
}

// Inputs on which nlohmann and JSON.parse disagree: nlohmann skips a leading byte-order mark, takes
// a NUL byte for the end of the input and refuses numbers a double cannot hold.
bool lenient_for_nlohmann(std::string_view input) {
  return input.substr(0, 3) == "\xEF\xBB\xBF" || input.find('\0') != std::string_view::npos ||
         may_overflow_double(input);
}

// The relay's one-pass reader against a full parser: the same verdict on every other input.
void check_scanner(std::string_view input) {
  if (lenient_for_nlohmann(input)) return;
  NoVisitor visitor;
  if (json_scan(input, visitor) != nlohmann::json::accept(input)) __builtin_trap();
}

// What parse_signal must conclude, written plainly over a parsed document.
std::optional<SignalMessage> reference_signal(std::string_view input) {
  const auto message = nlohmann::json::parse(input, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return std::nullopt;
  SignalMessage out;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "join")
    out.type = SignalType::join;
  else if (name == "offer")
    out.type = SignalType::offer;
  else if (name == "answer")
    out.type = SignalType::answer;
  else if (name == "ice")
    out.type = SignalType::ice;
  else
    return std::nullopt;
  const auto room = message.find("roomId");
  if (room != message.end() && !room->is_null()) {
    if (!room->is_string()) return std::nullopt;
    out.room_code = normalise_room_code(room->get_ref<const std::string&>());
    if (!out.room_code) return std::nullopt;
  } else if (out.type == SignalType::join) {
    return std::nullopt;
  }
  if (out.type == SignalType::offer || out.type == SignalType::answer) {
    const auto sdp = message.find("sdp");
    if (sdp == message.end() || !sdp->is_object()) return std::nullopt;
    const auto text = sdp->find("sdp");
    if (text == sdp->end() || !text->is_string()) return std::nullopt;
  } else if (out.type == SignalType::ice) {
    const auto candidate = message.find("candidate");
    if (candidate == message.end() || !(candidate->is_object() || candidate->is_null())) return std::nullopt;
  }
  return out;
}

void fuzz_signal(std::string_view input) {
  check_scanner(input);
  const auto parsed = parse_signal(input);
  if (!lenient_for_nlohmann(input)) {
    const auto expected = reference_signal(input);
    if (expected.has_value() != parsed.message.has_value()) __builtin_trap();
    if (expected && (expected->type != parsed.message->type || expected->room_code != parsed.message->room_code))
      __builtin_trap();
  }
  // A refusal always says why; an accepted join always names a valid room.
  if (!parsed.message && parsed.error.empty()) __builtin_trap();
  if (parsed.message && parsed.message->type == SignalType::join &&
      (!parsed.message->room_code || !normalise_room_code(*parsed.message->room_code)))
    __builtin_trap();
  if (!parsed.message) error_message(parsed.error);
}

void fuzz_room_code(std::string_view input) {
  const auto code = normalise_room_code(input);
  // Normalising is idempotent and stays within the alphabet and length.
  if (code && (code->size() > kMaxRoomCodeLength || normalise_room_code(*code) != code)) __builtin_trap();
  if (code) joined_message(*code, 2);
}

template <typename Parse>
void fuzz_body(const std::string& input, Parse parse) {
  try {
    parse(parse_json_object(input));
  } catch (const FieldError&) {
  }
}

void fuzz_http_head(const std::string& input) {
  boost::beast::http::request_parser<boost::beast::http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(input), ec);
  if (!parser.is_header_done()) return;
  const auto& request = parser.get();
  const auto policy = make_access_policy("127.0.0.1", 8787, {"http://127.0.0.1:4173"});
  host_allowed(policy, request[boost::beast::http::field::host]);
  check_origin(policy, request[boost::beast::http::field::origin]);
  bearer_matches(request[boost::beast::http::field::authorization], "0123456789abcdef");
  find_route(target_path(request.target()));
  request_log_line("127.0.0.1", request.method_string(), request.target(), 200, {});
}

// Reads events as the session does, carrying an unfinished frame over to the next piece; the
// events are written down as text.
std::string read_frames(std::string_view bytes, std::size_t split) {
  ws::FrameReader reader(64 * 1024);
  std::string carried, seen;
  bool failed = false;
  for (const auto piece : {bytes.substr(0, split), bytes.substr(split)}) {
    std::string buffer = carried + std::string(piece);
    std::size_t at = 0;
    while (!failed) {
      std::size_t used = 0;
      const auto event = reader.next(buffer.data() + at, buffer.size() - at, used);
      if (used > buffer.size() - at) __builtin_trap();
      at += used;
      if (event.kind == ws::ReadEvent::need_more) break;
      if (event.kind == ws::ReadEvent::text && !ws::valid_utf8(event.payload)) __builtin_trap();
      if (event.payload.size() > 64 * 1024) __builtin_trap();
      failed = event.kind == ws::ReadEvent::failed;
      seen += std::to_string(event.kind) + ":" + std::to_string(event.code) + ":" + std::string(event.payload) + ";";
    }
    carried = buffer.substr(at);
  }
  return seen;
}

// Any bytes read the same in one piece or two; a message sent in fragments comes back whole.
void fuzz_frames(std::string_view input) {
  if (input.empty()) return;
  const std::size_t split = static_cast<unsigned char>(input[0]) * input.size() / 256;
  if (read_frames(input, input.size()) != read_frames(input, split)) __builtin_trap();

  const std::size_t cut = input.size() / 3;
  const std::string stream = test::client_frame(1, input.substr(0, cut), {.fin = false}) + test::client_frame(9, "") +
                             test::client_frame(0, input.substr(cut));
  // Text that can never be UTF-8 fails with the fragment that shows it, before the ping when that is the first.
  bool first_broken = false;
  ws::utf8_checked_prefix(input.substr(0, cut), first_broken);
  const std::string expected = ws::valid_utf8(input) ? "3:0:;1:0:" + std::string(input) + ";"
                               : first_broken        ? "6:1007:;"
                                                     : "3:0:;6:1007:;";
  if (read_frames(stream, split % (stream.size() + 1)) != expected) __builtin_trap();
}

// Whatever a batch holds, the notes read from it, written again, read back the same and whole.
void fuzz_notes(std::string_view input) {
  std::string rewritten, again;
  shared::read_notes(input, [&](const shared::Note& note) {
    if (note.to.empty() || note.from.empty()) __builtin_trap();
    shared::append_note(rewritten, note.kind, note.to, note.from, note.body);
  });
  const bool whole = shared::read_notes(rewritten, [&](const shared::Note& note) {
    shared::append_note(again, note.kind, note.to, note.from, note.body);
  });
  if (!whole || again != rewritten) __builtin_trap();
  parse_redis_url(std::string(input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      fuzz_signal(input);
      break;
    case 1:
      fuzz_room_code(input);
      break;
    case 2:
      fuzz_body(input, [](const auto& body) { speech_task(parse_preview_request(body)); });
      break;
    case 3:
      fuzz_body(input, [](const auto& body) { translate_reply(parse_translate_request(body), nullptr, 0); });
      break;
    case 4:
      fuzz_body(input, [](const auto& body) { speech_task(parse_talking_video_request(body)); });
      break;
    case 5:
      fuzz_http_head(input);
      break;
    case 6:
      base64_decoded_size(input);
      base64_data_url_size(input, "image/");
      break;
    case 7:
      fuzz_frames(input);
      break;
    case 8:
      fuzz_notes(input);
      break;
  }
  return 0;
}
