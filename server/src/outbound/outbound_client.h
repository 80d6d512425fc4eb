#pragma once
// Outgoing HTTPS to the vendors through libcurl: certificate checks on, no redirects (a key must
// never follow one to another host), a time limit and a reply size bound on every request.
// perform() blocks; OutboundPool runs such work on its own threads, never on the I/O threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nuvora {

struct FormPart {
  std::string name;
  std::string data;
  std::string file_name;  // non-empty: sent as a file
  std::string mime_type;
};

struct OutboundRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;            // sent for anything but GET when `form` is empty
  std::vector<FormPart> form;  // non-empty: a multipart/form-data body
  std::chrono::milliseconds time_limit{30'000};
  std::size_t max_reply_bytes = 16 * 1024 * 1024;
  // Called with each piece of the reply body as it arrives (a streamed reply is read as it comes);
  // the whole body is still kept in the reply.
  std::function<void(std::string_view)> on_body;
  // Keep the reply's header fields (the fal proxy passes them on).
  bool keep_headers = false;
};

enum class OutboundFailure { none, timeout, too_large, transport, cancelled };

struct OutboundReply {
  OutboundFailure failure = OutboundFailure::none;
  long status = 0;
  std::string content_type;
  std::string body;
  std::string detail;                                        // libcurl's reason for a transport failure
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response, with keep_headers
};

// `cancel`, when given and set, makes the transfer give up at its next progress callback.
OutboundReply perform(const OutboundRequest& request, const std::atomic<bool>* cancel = nullptr);

class OutboundPool {
 public:
  // A job gets `true` when it was dropped at shutdown instead of run; it must still answer.
  using Job = std::function<void(bool dropped)>;
  OutboundPool(unsigned threads, std::size_t max_queued);
  ~OutboundPool();
  OutboundPool(const OutboundPool&) = delete;
  OutboundPool& operator=(const OutboundPool&) = delete;

  // False when the queue is full or the pool has stopped (the job is not called).
  bool submit(Job job);
  // Drops what is queued (each job gets `dropped`) and joins the threads once the running jobs
  // return (their owner cancels their transfers first). Idempotent.
  void stop();

 private:
  void run();
  const std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace nuvora
