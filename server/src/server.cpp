#include "server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <stdexcept>

#include "api/session_token.h"
#include "camera/camera_hub.h"
#include "http/listener.h"
#include "microphone/virtual_microphone.h"
#include "server_context.h"
#include "signalling/shared_rooms/shared_rooms.h"
#include "speech/espeak_engine.h"
#include "speech/recognition_hub.h"
#include "speech/speech_worker.h"
#include "vendors/cloud_services.h"

namespace nuvora {

namespace net = boost::asio;

Server::Server(ServerOptions options, LogSink log, std::unique_ptr<SpeechEngine> engine)
    : options_(std::move(options)) {
  if (!engine) engine = std::make_unique<EspeakEngine>();
  speech_ = std::make_unique<SpeechWorker>(std::move(engine), options_.limits.speech_queue);
  cloud_ = std::make_unique<CloudServices>(options_.vendors, *speech_);
  ApiRouter router(
      options_.access_token.empty() ? make_session_token() : options_.access_token, *speech_,
      [this] {
        return nlohmann::json{{"rooms", room_count()}, {"connections", context_->connections.count()}};
      },
      cloud_.get());
  if (options_.redis)
    shared_ = std::make_unique<SharedRooms>(*options_.redis, SharedRooms::Timing{}, log ? log : stderr_log());
  context_ = std::make_unique<ServerContext>(options_.limits, std::move(router), std::move(log));
  recognition_ =
      std::make_unique<RecognitionHub>(configured_recognizer(options_.vendors), options_.limits.recognize_sessions,
                                       options_.limits.recognize_streams, options_.limits.recognize_burst_seconds);
  context_->recognition = recognition_.get();
  CameraSettings camera;
  camera.standin_file = options_.camera_file;
  camera_ = std::make_unique<CameraHub>(std::move(camera), make_v4l2_port());
  context_->camera = camera_.get();
  microphone_ = std::make_unique<VirtualMicrophone>();
  context_->microphone = microphone_.get();
  context_->shared_rooms = shared_.get();
  const unsigned threads = options_.threads != 0 ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
  options_.threads = threads;
  for (unsigned i = 0; i < threads; ++i) {
    pool_.push_back(std::make_unique<net::io_context>(1));
    idle_guards_.push_back(net::make_work_guard(*pool_.back()));
  }
}

Server::~Server() { stop(); }

void Server::start() {
  boost::system::error_code ec;
  const auto address = net::ip::make_address(options_.host, ec);
  if (ec) throw std::runtime_error("not an IP address: " + options_.host);
  if (shared_) shared_->start();
  try {
    std::vector<net::io_context*> pool;
    for (auto& ioc : pool_) pool.push_back(ioc.get());
    listener_ = std::make_shared<Listener>(pool, net::ip::tcp::endpoint(address, options_.port), *context_);
  } catch (const boost::system::system_error& error) {
    throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
                             error.code().message());
  }
  port_ = listener_->port();
  context_->access = make_access_policy(options_.host, port_, options_.extra_origins, options_.dev);
  context_->access.names = options_.allowed_hosts;
  context_->access.trusted_proxies = options_.trusted_proxies;
  listener_->run();
  // A studio that crashed left its sound devices behind; they go before anyone asks for new ones.
  net::post(context_->parsers, [microphone = microphone_.get()] { microphone->remove_leftovers(); });
  for (auto& ioc : pool_) threads_.emplace_back([ioc = ioc.get()] { ioc->run(); });
}

void Server::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (listener_) listener_->stop();
  context_->connections.close_all();
  // Vendor work in flight gives up and queued speech is failed now, so that the sessions waiting
  // on them can finish. The cloud pool goes first: its jobs may wait on local speech.
  cloud_->stop();
  recognition_->stop();
  speech_->stop();
  context_->parsers.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (context_->connections.count() > 0 && std::chrono::steady_clock::now() < deadline && !threads_.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  context_->rooms.stop_notifying();
  if (shared_) shared_->stop_notifying();
  idle_guards_.clear();
  for (auto& ioc : pool_) ioc->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  listener_.reset();
  pool_.clear();            // destroys what is left of the sessions while the context still exists
  microphone_->turn_off();  // never leave the sound devices behind
  if (shared_) shared_->stop();
}

const std::string& Server::token() const { return context_->router.token(); }
std::size_t Server::room_count() const { return shared_ ? shared_->room_count() : context_->rooms.room_count(); }
std::size_t Server::connection_count() const { return context_->connections.count(); }

}  // namespace nuvora
