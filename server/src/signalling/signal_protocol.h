#pragma once
// The signalling socket's messages: what a member may send (join, offer, answer, ice) and what the
// server says (joined, peer-joined, peer-left, error). Parsing is pure and never throws.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

enum class SignalType { join, offer, answer, ice };

struct SignalMessage {
  SignalType type = SignalType::join;
  // The normalised room code; always set for join, set for relayed messages that carry roomId.
  std::optional<std::string> room_code;
};

struct SignalParse {
  std::optional<SignalMessage> message;
  std::string error;  // the text of the "error" reply when message is empty
};

SignalParse parse_signal(std::string_view text);

std::string joined_message(const std::string& room_code, int peer_count);
std::string peer_joined_message(const std::string& room_code);
std::string peer_left_message(const std::string& room_code);
std::string error_message(std::string_view text);

inline constexpr std::string_view kBadRoomCode = "Room codes are 1 to 12 letters and digits";

}  // namespace nuvora
