#include "signalling/signal_protocol.h"

#include <nlohmann/json.hpp>

#include "signalling/room_code.h"
#include "text/json_scan.h"

namespace nuvora {
namespace {

using nlohmann::json;

SignalParse fail(std::string text) { return SignalParse{std::nullopt, std::move(text)}; }

std::optional<SignalType> type_of(const std::string& name) {
  if (name == "join") return SignalType::join;
  if (name == "offer") return SignalType::offer;
  if (name == "answer") return SignalType::answer;
  if (name == "ice") return SignalType::ice;
  return std::nullopt;
}

// Quotes a short printable type name back to the sender; anything else is not echoed.
std::string describe_type(const std::string& name) {
  if (name.empty() || name.size() > 32) return {};
  for (char c : name) {
    if (c < 0x20 || c > 0x7e) return {};
  }
  return " \"" + name + "\"";
}

enum class Kind { absent, null, string, object, other };

// Collects the few fields the relay needs while the message is validated, without building a
// document. A repeated key counts with its last value, as JSON.parse takes it.
class Fields {
 public:
  bool top_is_object = false;
  Kind type = Kind::absent, room = Kind::absent, sdp = Kind::absent, candidate = Kind::absent;
  std::string type_text, room_text;
  bool sdp_has_text = false;

  void open(bool object) {
    if (depth_ == 0) top_is_object = object;
    if (depth_ == 1) {
      value(object ? Kind::object : Kind::other, {});
      in_sdp_ = object && key_ == "sdp";
      if (in_sdp_) sdp_has_text = false;
    }
    ++depth_;
  }
  void close() {
    if (--depth_ == 1) in_sdp_ = false;
  }
  void key(std::string_view name) {
    if (depth_ == 1) key_ = name;
    if (depth_ == 2 && in_sdp_) inner_key_ = name;
  }
  void scalar(JsonKind kind, std::string_view text) {
    const Kind k = kind == JsonKind::string ? Kind::string : kind == JsonKind::null ? Kind::null : Kind::other;
    if (depth_ == 2 && in_sdp_ && inner_key_ == "sdp") sdp_has_text = k == Kind::string;
    if (depth_ == 1) value(k, text);
  }

 private:
  void value(Kind kind, std::string_view text) {
    if (key_ == "type") {
      type = kind;
      type_text = text;
    } else if (key_ == "roomId") {
      room = kind;
      room_text = text;
    } else if (key_ == "sdp") {
      sdp = kind;
    } else if (key_ == "candidate") {
      candidate = kind;
    }
  }

  int depth_ = 0;
  bool in_sdp_ = false;
  std::string key_;
  std::string inner_key_;
};

std::string check_payload(SignalType type, const Fields& fields) {
  if (type == SignalType::offer || type == SignalType::answer) {
    if (fields.sdp != Kind::object) return "\"sdp\" must be a session description object";
    if (!fields.sdp_has_text) return "\"sdp\" needs its SDP text in \"sdp\"";
  } else if (type == SignalType::ice) {
    if (fields.candidate != Kind::object && fields.candidate != Kind::null)
      return "\"candidate\" must be an ICE candidate object";
  }
  return {};
}

}  // namespace

SignalParse parse_signal(std::string_view text) {
  Fields fields;
  if (!json_scan(text, fields)) return fail("Message is not valid JSON");
  if (!fields.top_is_object) return fail("Message must be a JSON object");
  if (fields.type != Kind::string) return fail("Message needs a \"type\" string");
  const auto type = type_of(fields.type_text);
  if (!type) return fail("Unknown message type" + describe_type(fields.type_text));

  SignalMessage parsed;
  parsed.type = *type;
  if (fields.room != Kind::absent && fields.room != Kind::null) {
    if (fields.room != Kind::string) return fail("\"roomId\" must be a string");
    parsed.room_code = normalise_room_code(fields.room_text);
    if (!parsed.room_code) return fail(std::string(kBadRoomCode));
  } else if (*type == SignalType::join) {
    return fail("\"join\" needs a \"roomId\"");
  }
  if (auto problem = check_payload(*type, fields); !problem.empty()) return fail(fields.type_text + ": " + problem);
  return SignalParse{parsed, {}};
}

std::string joined_message(const std::string& room_code, int peer_count) {
  return json{{"type", "joined"}, {"roomId", room_code}, {"peerCount", peer_count}}.dump();
}

std::string peer_joined_message(const std::string& room_code) {
  return json{{"type", "peer-joined"}, {"roomId", room_code}}.dump();
}

std::string peer_left_message(const std::string& room_code) {
  return json{{"type", "peer-left"}, {"roomId", room_code}}.dump();
}

std::string error_message(std::string_view text) { return json{{"type", "error"}, {"message", text}}.dump(); }

}  // namespace nuvora
