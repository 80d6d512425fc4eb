#pragma once
// What the signalling members of one I/O thread share. Their writes wait until the handlers already
// queued on the thread have run, so the frames one turn of the loop relays to a member leave in one
// system call; frames for a member that come from other threads arrive in batches, with one wake-up
// per batch rather than per frame; and all of them read into one receive buffer.
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora {

class SignalLoop : public boost::asio::execution_context::service {
 public:
  // A member as the loop drives it.
  class Client {
   public:
    virtual ~Client() = default;
    // Writes what is waiting.
    virtual void flush() = 0;
    // A text frame mailed from another thread.
    virtual void take(std::string_view text) = 0;
  };

  using key_type = SignalLoop;
  static inline boost::asio::execution_context::id id;
  static constexpr std::size_t kReadBufferBytes = 64 * 1024;

  explicit SignalLoop(boost::asio::io_context& ioc);

  bool running_here() const { return ioc_.get_executor().running_in_this_thread(); }
  // This thread's receive buffer, free again once the current handler returns.
  char* read_buffer() { return read_buffer_.data(); }

  // On this loop's thread: `client` is flushed after the handlers queued so far.
  void flush_soon(std::shared_ptr<Client> client);
  // From any thread: `text` reaches `client` on this loop's thread, in order.
  void mail(std::shared_ptr<Client> client, std::string_view text);

 private:
  void shutdown() override;
  void run_flushes();
  void open_mail();

  boost::asio::io_context& ioc_;
  std::vector<char> read_buffer_;
  std::vector<std::shared_ptr<Client>> flushes_, flushing_;
  bool flush_posted_ = false;

  struct Letter {
    std::shared_ptr<Client> to;
    std::size_t size;
  };
  std::mutex mail_mutex_;
  std::vector<Letter> letters_, opened_;
  std::string mail_bytes_, opened_bytes_;
  bool mail_posted_ = false;
};

}  // namespace nuvora
