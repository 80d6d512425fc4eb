#include "shell/qt/download_saver.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <cerrno>
#include <set>

#include "downloads/download_name.h"

namespace nuvora::shell::qt {

namespace {

// Blob URLs carry the origin that made them ("blob:nuvora://localhost/<uuid>"); a frame can only
// make blobs of its own origin, so this tells the studio's downloads from a foreign frame's.
bool madeByTheStudio(const QUrl& url, const AppOrigin& origin) {
  if (url.scheme() == QLatin1String("blob")) return origin.matches(QUrl(url.path()));
  return origin.matches(url);
}

// Creates the file before the engine writes it, so a name is never shared with a file that
// appeared meanwhile; returns the name taken, or an empty string when the folder refuses.
QString reserveName(const QString& folder, const std::string& cleaned) {
  std::set<std::string> lost;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = downloads::free_download_name(cleaned, [&](const std::string& candidate) {
      return lost.contains(candidate) ||
             QFileInfo::exists(folder + QLatin1Char('/') + QString::fromStdString(candidate));
    });
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QString::fromStdString(name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return QString::fromStdString(name);
    }
    if (errno != EEXIST) return {};
    lost.insert(name);
  }
  return {};
}

}  // namespace

void saveStudioDownloads(QWebEngineProfile* profile, QWebEnginePage* page, const AppOrigin& origin) {
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, profile, [page, &origin](QWebEngineDownloadRequest* download) {
        if (download->page() != page || download->isSavePageDownload() || !madeByTheStudio(download->url(), origin)) {
          qWarning("nuvora: refused a download that the studio did not start");
          download->cancel();
          return;
        }
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir().mkpath(folder);
        const QString name =
            reserveName(folder, downloads::clean_download_name(download->suggestedFileName().toStdString()));
        if (name.isEmpty()) {
          qWarning("nuvora: cannot save a download in %s", qUtf8Printable(folder));
          download->cancel();
          return;
        }
        download->setDownloadDirectory(folder);
        download->setDownloadFileName(name);
        download->accept();
      });
}

}  // namespace nuvora::shell::qt
