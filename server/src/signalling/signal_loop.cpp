#include "signalling/signal_loop.h"

#include <boost/asio/post.hpp>

namespace nuvora {

namespace net = boost::asio;

SignalLoop::SignalLoop(net::io_context& ioc)
    : net::execution_context::service(ioc), ioc_(ioc), read_buffer_(kReadBufferBytes) {}

void SignalLoop::flush_soon(std::shared_ptr<Client> client) {
  flushes_.push_back(std::move(client));
  if (std::exchange(flush_posted_, true)) return;
  net::post(ioc_, [this] { run_flushes(); });
}

void SignalLoop::run_flushes() {
  flush_posted_ = false;
  flushing_.swap(flushes_);
  for (auto& client : flushing_) client->flush();
  flushing_.clear();
}

void SignalLoop::mail(std::shared_ptr<Client> client, std::string_view text) {
  std::lock_guard lock(mail_mutex_);
  letters_.push_back({std::move(client), text.size()});
  mail_bytes_.append(text);
  if (std::exchange(mail_posted_, true)) return;
  net::post(ioc_, [this] { open_mail(); });
}

void SignalLoop::open_mail() {
  {
    std::lock_guard lock(mail_mutex_);
    mail_posted_ = false;
    opened_.swap(letters_);
    opened_bytes_.swap(mail_bytes_);
  }
  std::size_t at = 0;
  for (auto& letter : opened_) {
    letter.to->take(std::string_view(opened_bytes_).substr(at, letter.size));
    at += letter.size;
  }
  opened_.clear();
  opened_bytes_.clear();
}

// The context is going away: let go of the members still held here.
void SignalLoop::shutdown() {
  flushes_.clear();
  flushing_.clear();
  std::lock_guard lock(mail_mutex_);
  letters_.clear();
  opened_.clear();
}

}  // namespace nuvora
