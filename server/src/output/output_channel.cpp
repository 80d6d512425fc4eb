#include "output/output_channel.h"

#include <nlohmann/json.hpp>

namespace nuvora {

namespace {

using nlohmann::json;

std::string typed(std::string_view type, std::string_view field = {}, const std::string& value = {}) {
  json message = {{"type", type}};
  if (!field.empty()) message[std::string(field)] = value;
  return message.dump();
}

// The parsed object, or null for anything that is not a JSON object.
json object_of(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : json();
}

std::string string_field(const json& message, const char* name) {
  const auto it = message.is_object() ? message.find(name) : message.end();
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void tell(const std::weak_ptr<RoomMember>& member, const std::string& text) {
  if (auto alive = member.lock()) alive->deliver(text);
}

}  // namespace

OutputChannel::Kind OutputChannel::classify(std::string_view text, bool watcher) {
  // The rooms' own messages, nearly all of the traffic, pass without a second parse.
  if (!watcher && text.find("broadcast") == std::string_view::npos && text.find("viewerId") == std::string_view::npos)
    return Kind::none;
  const json message = object_of(text);
  const std::string type = string_field(message, "type");
  // A viewer may only watch and answer; whatever else it sends is refused as a viewer's message.
  if (watcher) return type == "watch" ? Kind::watch : Kind::from_viewer;
  if (type == "broadcast") return Kind::broadcast;
  if (type == "broadcast-end") return Kind::broadcast_end;
  if ((type == "offer" || type == "ice") && message.contains("viewerId")) return Kind::to_viewer;
  return Kind::none;
}

void OutputChannel::broadcast(const std::shared_ptr<RoomMember>& studio) {
  std::lock_guard lock(mutex_);
  if (studio_id_ != nullptr && studio_id_ != studio.get()) end_broadcast_locked();
  studio_id_ = studio.get();
  studio_ = studio;
  for (const auto& [id, viewer] : viewers_) studio->deliver(typed("viewer-joined", "viewerId", viewer.id));
}

void OutputChannel::broadcast_end(const RoomMember* studio) {
  std::lock_guard lock(mutex_);
  if (studio_id_ == studio) end_broadcast_locked();
}

void OutputChannel::end_broadcast_locked() {
  studio_id_ = nullptr;
  studio_.reset();
  for (const auto& [id, viewer] : viewers_) tell(viewer.member, typed("off-air"));
}

void OutputChannel::watch(const std::shared_ptr<RoomMember>& viewer) {
  std::lock_guard lock(mutex_);
  auto [it, fresh] = viewers_.try_emplace(viewer.get());
  if (fresh) it->second = {"v" + std::to_string(++next_id_), viewer};
  viewer->deliver(json{{"type", "watching"}, {"live", studio_id_ != nullptr}}.dump());
  if (studio_id_ != nullptr) tell(studio_, typed("viewer-joined", "viewerId", it->second.id));
}

std::string OutputChannel::to_viewer(const RoomMember* studio, std::string_view text) {
  const json message = object_of(text);
  const std::string id = string_field(message, "viewerId");
  std::lock_guard lock(mutex_);
  if (studio_id_ != studio) return "Send \"broadcast\" before offering to viewers";
  for (const auto& [key, viewer] : viewers_) {
    if (viewer.id != id) continue;
    tell(viewer.member, std::string(text));
    return {};
  }
  // The viewer left meanwhile; its "viewer-left" is on the way.
  return {};
}

std::string OutputChannel::from_viewer(const RoomMember* viewer, std::string_view text) {
  json message = object_of(text);
  const std::string type = string_field(message, "type");
  if (type != "answer" && type != "ice") return "This socket may only watch: send \"watch\", \"answer\" or \"ice\"";
  std::lock_guard lock(mutex_);
  const auto it = viewers_.find(viewer);
  if (it == viewers_.end()) return "Send \"watch\" before \"" + type + "\"";
  if (studio_id_ == nullptr) return {};  // off the air: nobody to answer
  message["viewerId"] = it->second.id;
  tell(studio_, message.dump());
  return {};
}

void OutputChannel::leave(const RoomMember* member) {
  std::lock_guard lock(mutex_);
  if (member == studio_id_) end_broadcast_locked();
  const auto it = viewers_.find(member);
  if (it == viewers_.end()) return;
  if (studio_id_ != nullptr) tell(studio_, typed("viewer-left", "viewerId", it->second.id));
  viewers_.erase(it);
}

void OutputChannel::revoke_all() {
  std::lock_guard lock(mutex_);
  for (const auto& [key, viewer] : viewers_) {
    tell(viewer.member, typed("revoked"));
    if (studio_id_ != nullptr) tell(studio_, typed("viewer-left", "viewerId", viewer.id));
  }
  viewers_.clear();
}

std::size_t OutputChannel::viewer_count() const {
  std::lock_guard lock(mutex_);
  return viewers_.size();
}

}  // namespace nuvora
