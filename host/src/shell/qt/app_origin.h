#pragma once
// The one origin the studio runs under: nuvora://localhost, or the loopback dev server in a
// development run. Everything that grants something to a page checks it.

#include <QUrl>

namespace nuvora::shell::qt {

class AppOrigin {
 public:
  explicit AppOrigin(QUrl entry) : entry_(std::move(entry)) {}

  bool matches(const QUrl& url) const {
    return url.scheme() == entry_.scheme() && url.host() == entry_.host() && url.port() == entry_.port();
  }
  const QUrl& entry() const { return entry_; }

 private:
  QUrl entry_;
};

}  // namespace nuvora::shell::qt
