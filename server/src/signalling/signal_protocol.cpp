#include "signalling/signal_protocol.h"

#include <nlohmann/json.hpp>

#include "signalling/room_code.h"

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

std::string check_payload(SignalType type, const json& message) {
  if (type == SignalType::offer || type == SignalType::answer) {
    const auto sdp = message.find("sdp");
    if (sdp == message.end() || !sdp->is_object()) return "\"sdp\" must be a session description object";
    const auto text = sdp->find("sdp");
    if (text == sdp->end() || !text->is_string()) return "\"sdp\" needs its SDP text in \"sdp\"";
  } else if (type == SignalType::ice) {
    const auto candidate = message.find("candidate");
    if (candidate == message.end() || !(candidate->is_object() || candidate->is_null()))
      return "\"candidate\" must be an ICE candidate object";
  }
  return {};
}

}  // namespace

SignalParse parse_signal(std::string_view text) {
  const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return fail("Message is not valid JSON");
  if (!message.is_object()) return fail("Message must be a JSON object");
  const auto type_field = message.find("type");
  if (type_field == message.end() || !type_field->is_string()) return fail("Message needs a \"type\" string");
  const auto& type_name = type_field->get_ref<const std::string&>();
  const auto type = type_of(type_name);
  if (!type) return fail("Unknown message type" + describe_type(type_name));

  SignalMessage parsed;
  parsed.type = *type;
  const auto room = message.find("roomId");
  if (room != message.end() && !room->is_null()) {
    if (!room->is_string()) return fail("\"roomId\" must be a string");
    parsed.room_code = normalise_room_code(room->get_ref<const std::string&>());
    if (!parsed.room_code) return fail(std::string(kBadRoomCode));
  } else if (*type == SignalType::join) {
    return fail("\"join\" needs a \"roomId\"");
  }
  if (auto problem = check_payload(*type, message); !problem.empty()) return fail(type_name + ": " + problem);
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

std::string error_message(std::string_view text) {
  return json{{"type", "error"}, {"message", text}}.dump();
}

}  // namespace nuvora
