/*
 * Runs one camera socket: it accepts, then reads one message at a time, answering text commands
 * and handing binary frames to a CameraWriter once a device is open. Replies are queued and
 * written one by one, because a websocket stream allows a single write in flight. Pending handlers
 * hold a shared_ptr to the session, so it lives as long as there is work outstanding. Every end
 * goes through drop(), which runs once and gives the camera back.
 */
#include "camera/camera_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include "camera/camera_hub.h"
#include "http/ws_accept.h"
#include "server_context.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using json = nlohmann::json;

namespace {

// The largest frame the page may send: 1920x1080 RGBA and its header.
constexpr std::size_t kMaxFrameMessage = 1920 * 1088 * 4 + kFrameHeaderBytes;
// Replies are a few small JSON texts; a client that lets this many pile up is gone.
constexpr std::size_t kMaxQueuedReplies = 32;

}  // namespace

CameraSession::CameraSession(Socket&& socket, ServerContext& context, CameraHub& hub, ConnectionRegistry::Ticket ticket,
                             Origin origin)
    : ws_(std::move(socket)), context_(context), hub_(hub), ticket_(std::move(ticket)), origin_(std::move(origin)) {}

CameraSession::~CameraSession() {
  // The writer goes first: its destructor joins the thread, so the device is no longer written to
  // when another session can claim it.
  writer_.reset();
  if (holds_camera_) hub_.release();
}

void CameraSession::run(beast::http::request<beast::http::string_body> request) {
  // The session must already be owned by a shared_ptr here, so this cannot move into the
  // constructor.
  ticket_.track(weak_from_this());
  prepare_ws_accept(ws_, context_.limits, kMaxFrameMessage, origin_.protocol);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void CameraSession::on_accept(beast::error_code ec) {
  log_ws_accept(context_, origin_.client, origin_.started, "/ws/camera", static_cast<bool>(ec));
  // closed_ may already be set when shut_down() ran during the handshake.
  if (ec || closed_) return drop();
  read();
}

void CameraSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void CameraSession::on_read(beast::error_code ec) {
  if (ec) return drop();
  const auto data = buffer_.cdata();
  const auto* bytes = static_cast<const std::uint8_t*>(data.data());
  if (ws_.got_binary()) {
    take_frame(bytes, data.size());
  } else {
    take_text(std::string(reinterpret_cast<const char*>(bytes), data.size()));
  }
  // The handlers above point into the buffer, so it is emptied only after them. Left in place, the
  // old bytes would stand in front of the next message.
  buffer_.consume(buffer_.size());
  // Without a new read, no read handler holds the session any longer and it can be destroyed.
  if (!closed_) read();
}

void CameraSession::take_text(const std::string& text) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and ends in the
  // "Unknown camera message" reply.
  const json message = json::parse(text, nullptr, false);
  const std::string type = message.is_object() ? message.value("type", "") : "";
  if (type == "list") return list();
  if (type == "open") {
    const auto device = message.find("device");
    // A missing or non-string device becomes an empty string, which open() takes as no preference.
    return open(device != message.end() && device->is_string() ? device->get<std::string>() : std::string());
  }
  fail("frame", "Unknown camera message");
}

void CameraSession::list() {
  json devices = json::array();
  for (const auto& device : hub_.devices())
    devices.push_back({{"path", device.path}, {"label", device.label}, {"nuvora", device.for_nuvora}});
  json reply{{"type", "devices"}, {"devices", devices}};
  if (devices.empty()) reply["setup"] = hub_.setup_commands();
  send(reply);
}

void CameraSession::open(const std::string& wanted) {
  if (writer_) return fail("busy", "The camera is open already");
  const auto devices = hub_.devices();
  if (devices.empty()) return fail("no-device", "No virtual camera device is set up on this computer. Run once:", true);
  // No device named: the first, which is one labelled for Nuvora when there is one.
  const auto chosen = wanted.empty()
                          ? devices.begin()
                          : std::find_if(devices.begin(), devices.end(), [&](auto& d) { return d.path == wanted; });
  if (chosen == devices.end()) return fail("unknown-device", wanted + " is not a virtual camera device");
  // Claimed only after the device is known to exist, so a request for a wrong device never blocks
  // another session.
  if (!hub_.claim()) return fail("busy", "Another studio window is writing to the virtual camera");
  holds_camera_ = true;
  // The hub lists the devices again, so the output can be null when the chosen one vanished since
  // the listing above.
  auto output = hub_.output(chosen->path);
  const auto& settings = hub_.settings();
  std::optional<OutputError> error =
      output ? output->open(settings.size, settings.fps) : OutputError{"unknown-device", "The device went away"};
  if (error) {
    holds_camera_ = false;
    hub_.release();
    return fail(error->code, error->message);
  }
  // The writer belongs to the session, so a shared_ptr in its callback would form a cycle and
  // neither would ever be freed.
  auto weak = weak_from_this();
  auto executor = ws_.get_executor();
  writer_ = std::make_unique<CameraWriter>(std::move(output), settings.size, settings.hold,
                                           [weak, executor](const OutputError& failure) {
                                             // The callback runs on the writer's thread, while the
                                             // queue and the socket belong to this executor.
                                             // Calling fail() directly could also reach drop(),
                                             // which joins that very thread.
                                             net::post(executor, [weak, failure] {
                                               if (auto self = weak.lock()) self->fail(failure.code, failure.message);
                                             });
                                           });
  send({{"type", "open"},
        {"device", chosen->path},
        {"label", chosen->label},
        {"width", settings.size.width},
        {"height", settings.size.height},
        {"fps", settings.fps}});
}

void CameraSession::take_frame(const std::uint8_t* data, std::size_t size) {
  if (!writer_) return;  // frames before an open (or after a failed one) have nowhere to go
  // Parsed here to report errors to the page. The writer parses again but does not check the
  // result, so only good frames may be passed on.
  const auto parsed = parse_frame_message(data, size);
  if (!parsed.frame) {
    // Said once: a page that sends bad frames would otherwise flood its own socket.
    if (!frame_error_sent_) fail("frame", parsed.error);
    frame_error_sent_ = true;
    return;
  }
  // Copied whole, header included, because the read buffer is emptied as soon as this returns.
  writer_->submit(std::vector<std::uint8_t>(data, data + size));
}

void CameraSession::fail(const std::string& code, const std::string& message, bool with_setup) {
  json reply{{"type", "error"}, {"error", code}, {"message", message}};
  if (with_setup) reply["setup"] = hub_.setup_commands();
  send(reply);
}

void CameraSession::send(const json& message) {
  if (closed_) return;
  // The count includes the reply being written now. The 33rd closes the socket instead of letting
  // the queue grow.
  if (out_.size() >= kMaxQueuedReplies) return drop();
  // Invalid UTF-8, for example in a device label, is replaced; the default handler would throw.
  out_.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
  if (!writing_) write_next();
}

void CameraSession::write_next() {
  if (closed_ || out_.empty()) return;
  writing_ = true;
  ws_.text(true);
  // The buffer only refers to the string, so the reply stays at the front until the write
  // completes. Appending to a deque leaves references to its elements valid.
  ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (ec) return self->drop();
    self->out_.pop_front();
    self->write_next();
  });
}

void CameraSession::drop() {
  if (closed_) return;
  closed_ = true;
  // Joins the writer's thread before the release, for the same reason as in the destructor.
  writer_.reset();
  if (holds_camera_) {
    holds_camera_ = false;
    hub_.release();
  }
  beast::error_code ignored;
  // Closing the lowest layer makes pending operations finish with an error; their handlers then
  // call drop() again, which returns at once.
  beast::get_lowest_layer(ws_).close(ignored);
}

void CameraSession::shut_down() {
  // Posted so that drop() runs on the socket's executor like the handlers, not inside the caller.
  net::post(ws_.get_executor(), [self = shared_from_this()] { self->drop(); });
}

}  // namespace nuvora
