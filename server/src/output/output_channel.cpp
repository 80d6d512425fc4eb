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

// Frames are handed over once the channel's lock is let go: a member that has stopped reading is
// dropped by its own delivery, and its leaving takes the lock again.
void send(const std::vector<std::pair<std::weak_ptr<RoomMember>, std::string>>& mail) {
  for (const auto& [member, text] : mail)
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
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    if (studio_id_ != nullptr && studio_id_ != studio.get()) end_broadcast_locked(mail);
    studio_id_ = studio.get();
    studio_ = studio;
    for (const auto& [key, viewer] : viewers_) mail.emplace_back(studio, typed("viewer-joined", "viewerId", viewer.id));
  }
  send(mail);
}

void OutputChannel::broadcast_end(const RoomMember* studio) {
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    if (studio_id_ == studio) end_broadcast_locked(mail);
  }
  send(mail);
}

void OutputChannel::end_broadcast_locked(Mail& mail) {
  studio_id_ = nullptr;
  studio_.reset();
  for (const auto& [key, viewer] : viewers_) mail.emplace_back(viewer.member, typed("off-air"));
}

void OutputChannel::watch(const std::shared_ptr<RoomMember>& viewer) {
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = viewers_.try_emplace(viewer.get());
    if (fresh) it->second = {"v" + std::to_string(++next_id_), viewer};
    mail.emplace_back(viewer, json{{"type", "watching"}, {"live", studio_id_ != nullptr}}.dump());
    if (studio_id_ != nullptr) mail.emplace_back(studio_, typed("viewer-joined", "viewerId", it->second.id));
  }
  send(mail);
}

std::string OutputChannel::to_viewer(const RoomMember* studio, std::string_view text) {
  const std::string id = string_field(object_of(text), "viewerId");
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    if (studio_id_ != studio) return "Send \"broadcast\" before offering to viewers";
    // A viewer that left meanwhile is not found; its "viewer-left" is on the way.
    for (const auto& [key, viewer] : viewers_)
      if (viewer.id == id) mail.emplace_back(viewer.member, std::string(text));
  }
  send(mail);
  return {};
}

std::string OutputChannel::from_viewer(const RoomMember* viewer, std::string_view text) {
  json message = object_of(text);
  const std::string type = string_field(message, "type");
  if (type != "answer" && type != "ice") return "This socket may only watch: send \"watch\", \"answer\" or \"ice\"";
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    const auto it = viewers_.find(viewer);
    if (it == viewers_.end()) return "Send \"watch\" before \"" + type + "\"";
    if (studio_id_ == nullptr) return {};  // off the air: nobody to answer
    message["viewerId"] = it->second.id;
    mail.emplace_back(studio_, message.dump());
  }
  send(mail);
  return {};
}

void OutputChannel::leave(const RoomMember* member) {
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    if (member == studio_id_) end_broadcast_locked(mail);
    const auto it = viewers_.find(member);
    if (it != viewers_.end()) {
      if (studio_id_ != nullptr) mail.emplace_back(studio_, typed("viewer-left", "viewerId", it->second.id));
      viewers_.erase(it);
    }
  }
  send(mail);
}

void OutputChannel::revoke_all() {
  Mail mail;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, viewer] : viewers_) {
      mail.emplace_back(viewer.member, typed("revoked"));
      if (studio_id_ != nullptr) mail.emplace_back(studio_, typed("viewer-left", "viewerId", viewer.id));
    }
    viewers_.clear();
  }
  send(mail);
}

std::size_t OutputChannel::viewer_count() const {
  std::lock_guard lock(mutex_);
  return viewers_.size();
}

}  // namespace nuvora
