#pragma once
// The local studio server: binds, runs the I/O threads and the speech thread, and shuts down
// cleanly. Tests start it in-process on port 0.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "options.h"
#include "request_log.h"
#include "speech/speech_engine.h"

namespace nuvora {

struct ServerContext;
class Listener;
class SpeechWorker;
class CloudServices;
class RecognitionHub;
class CameraHub;
class VirtualMicrophone;
class SharedRooms;

class Server {
 public:
  // `engine` defaults to espeak-ng; `log` empty means no request log.
  explicit Server(ServerOptions options, LogSink log = stderr_log(), std::unique_ptr<SpeechEngine> engine = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving; throws std::runtime_error with a readable reason.
  void start();
  // Stops accepting, closes every connection and joins all threads. Idempotent.
  void stop();

  std::uint16_t port() const { return port_; }
  const std::string& token() const;
  std::size_t room_count() const;
  std::size_t connection_count() const;

 private:
  ServerOptions options_;
  std::unique_ptr<SpeechWorker> speech_;
  std::unique_ptr<CloudServices> cloud_;
  std::unique_ptr<RecognitionHub> recognition_;
  std::unique_ptr<CameraHub> camera_;
  std::unique_ptr<VirtualMicrophone> microphone_;
  // Before the context and the pool: sessions leave their shared rooms as they end.
  std::unique_ptr<SharedRooms> shared_;
  std::unique_ptr<ServerContext> context_;
  // Declared after the context: pending handlers (and the sessions they hold) die before it.
  // One single-threaded context per I/O thread; each connection stays on one of them.
  std::vector<std::unique_ptr<boost::asio::io_context>> pool_;
  // Keeps contexts without connections running until stop().
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> idle_guards_;
  std::shared_ptr<Listener> listener_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
  bool stopped_ = false;
};

}  // namespace nuvora
