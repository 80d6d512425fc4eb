#include "shell/qt/scheme_handler.h"

#include <QIODevice>
#include <QWebEngineUrlRequestJob>
#include <algorithm>
#include <cstring>

#include "config.h"
#include "policy/studio_addresses.h"

namespace nuvora::shell::qt {

namespace {

// Hands the decompressed bytes to the web engine without another copy of the asset.
class BytesDevice final : public QIODevice {
 public:
  BytesDevice(assets::Bytes bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(bytes_.size()); }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const auto offset = static_cast<std::size_t>(pos());
    if (offset >= bytes_.size()) return -1;
    const std::size_t count = std::min(static_cast<std::size_t>(max), bytes_.size() - offset);
    std::memcpy(data, bytes_.data() + offset, count);
    return static_cast<qint64>(count);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  assets::Bytes bytes_;
};

}  // namespace

SchemeHandler::SchemeHandler(AssetResolver resolver, std::function<std::vector<std::string>()> admitted,
                             QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), resolver_(std::move(resolver)), admitted_(std::move(admitted)) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QString::fromUtf8(kAppHost.data(), kAppHost.size()) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The rule decodes the path itself, so it gets the path exactly as the page wrote it.
  const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  assets::ServeResult result = resolver_(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  if (!result.found) {
    qWarning("%s", result.error.c_str());
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QByteArray type = QByteArray::fromStdString(result.asset.content_type);
  // Every HTML answer is the entry document; its policy gets the studio servers the user confirmed.
  if (admitted_ && type.startsWith("text/html")) {
    const auto origins = admitted_();
    if (!origins.empty()) {
      const std::string html(result.asset.bytes.begin(), result.asset.bytes.end());
      const std::string admitted = policy::admit_origins(html, origins);
      result.asset.bytes.assign(admitted.begin(), admitted.end());
    }
  }
  job->reply(type, new BytesDevice(std::move(result.asset.bytes), job));
}

}  // namespace nuvora::shell::qt
