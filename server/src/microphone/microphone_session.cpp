#include "microphone/microphone_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include "http/ws_accept.h"
#include "microphone/virtual_microphone.h"
#include "server_context.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using json = nlohmann::json;

MicrophoneSession::MicrophoneSession(Socket&& socket, ServerContext& context, VirtualMicrophone& microphone,
                                     ConnectionRegistry::Ticket ticket, Origin origin)
    : ws_(std::move(socket)),
      context_(context),
      microphone_(microphone),
      ticket_(std::move(ticket)),
      origin_(std::move(origin)) {}

MicrophoneSession::~MicrophoneSession() {
  // The last chance: a session destroyed at shutdown takes its devices with it.
  if (holds_) microphone_.turn_off();
}

void MicrophoneSession::run(beast::http::request<beast::http::string_body> request) {
  ticket_.track(weak_from_this());
  prepare_ws_accept(ws_, context_.limits, 4096, origin_.protocol);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void MicrophoneSession::on_accept(beast::error_code ec) {
  log_ws_accept(context_, origin_.client, origin_.started, "/ws/microphone", static_cast<bool>(ec));
  if (ec || closed_) return drop();
  read();
}

void MicrophoneSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void MicrophoneSession::on_read(beast::error_code ec) {
  if (ec) return drop();
  const auto data = buffer_.cdata();
  take(std::string(static_cast<const char*>(data.data()), data.size()));
  buffer_.consume(buffer_.size());
  if (!closed_) read();
}

void MicrophoneSession::take(const std::string& text) {
  const json message = json::parse(text, nullptr, false);
  const std::string type = message.is_object() ? message.value("type", "") : "";
  if (type == "mix") return mix(message.contains("on") && message["on"] == true);
  if (type != "on" && type != "off")
    return send({{"type", "error"}, {"error", "refused"}, {"message", "Unknown microphone message"}});
  if (working_) return send({{"type", "error"}, {"error", "busy"}, {"message", "The last change is still under way"}});
  const bool on = type == "on";
  if (on == holds_) {
    if (on)
      return send({{"type", "on"},
                   {"sink", kVoiceSink},
                   {"sinkLabel", "Nuvora Voice"},
                   {"source", kMicrophoneSource},
                   {"sourceLabel", "Nuvora Microphone"}});
    return send({{"type", "off"}});
  }
  // pactl talks to the sound server and waits for it: off the I/O thread.
  working_ = true;
  net::post(context_.parsers, [self = shared_from_this(), on] {
    MicrophoneOutcome outcome;
    if (on) {
      outcome = self->microphone_.turn_on();
    } else {
      self->microphone_.turn_off();
    }
    net::post(self->ws_.get_executor(), [self, on, outcome] {
      self->working_ = false;
      if (!outcome.code.empty())
        return self->send({{"type", "error"}, {"error", outcome.code}, {"message", outcome.message}});
      self->holds_ = on;
      if (self->closed_) return self->release();
      if (on)
        return self->send({{"type", "on"},
                           {"sink", kVoiceSink},
                           {"sinkLabel", "Nuvora Voice"},
                           {"source", kMicrophoneSource},
                           {"sourceLabel", "Nuvora Microphone"}});
      self->send({{"type", "off"}});
    });
  });
}

void MicrophoneSession::mix(bool on) {
  if (!holds_) return send({{"type", "error"}, {"error", "refused"}, {"message", "The Nuvora Microphone is off"}});
  if (working_) return send({{"type", "error"}, {"error", "busy"}, {"message", "The last change is still under way"}});
  working_ = true;
  net::post(context_.parsers, [self = shared_from_this(), on] {
    const auto outcome = self->microphone_.set_mix(on);
    net::post(self->ws_.get_executor(), [self, on, outcome] {
      self->working_ = false;
      if (self->closed_) return self->release();
      if (!outcome.code.empty())
        return self->send({{"type", "error"}, {"error", outcome.code}, {"message", outcome.message}});
      self->send({{"type", "mix"}, {"on", on}});
    });
  });
}

void MicrophoneSession::send(const json& message) {
  if (closed_ || out_.size() >= 16) return;
  out_.push_back(message.dump());
  if (!writing_) write_next();
}

void MicrophoneSession::write_next() {
  if (closed_ || out_.empty()) return;
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (ec) return self->drop();
    self->out_.pop_front();
    self->write_next();
  });
}

// The studio gone (closed, crashed, or the server stopping): the devices go with it.
void MicrophoneSession::release() {
  if (!holds_ || working_) return;
  holds_ = false;
  net::post(context_.parsers, [self = shared_from_this()] { self->microphone_.turn_off(); });
}

void MicrophoneSession::drop() {
  if (closed_) return;
  closed_ = true;
  release();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
}

void MicrophoneSession::shut_down() {
  net::post(ws_.get_executor(), [self = shared_from_this()] { self->drop(); });
}

}  // namespace nuvora
