#include <pthread.h>

#include <exception>
#include <optional>
#include <regex>

#include "app.h"

namespace nuvora {

namespace {

struct ContextJob {
  const ContextBuilder* build;
  std::optional<shell::AppContext> context;
};

void* build_on_worker(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context.emplace((*job->build)());
  } catch (...) {
    job->context.reset();  // reported by the waiting thread
  }
  return nullptr;
}

}  // namespace

bool is_loopback_url(std::string_view url) {
  static const std::regex kLoopback(R"(^https?://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?(/.*)?$)",
                                    std::regex::icase);
  return std::regex_match(url.begin(), url.end(), kLoopback);
}

int start_host(const ContextBuilder& build, const ShellRunner& run_shell, std::ostream& err, std::size_t stack_size) {
  ContextJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_t worker;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
              pthread_create(&worker, &attributes, build_on_worker, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    err << "unable to create thread with 8MiB stack\n";
    return kFailureStatus;
  }
  pthread_join(worker, nullptr);
  if (!job.context) {
    err << "the generated application context failed during its creation\n";
    return kFailureStatus;
  }
  try {
    return run_shell(*job.context);
  } catch (const std::exception& error) {
    err << "error while running Nuvora: " << error.what() << '\n';
    return kFailureStatus;
  }
}

}  // namespace nuvora
