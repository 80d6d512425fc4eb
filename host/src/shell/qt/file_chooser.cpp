// The page's file chooser: our own dialog so that it opens in a folder that means something to the
// user, with the page's accepted types as its filter.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QWebEngineView>

#include "shell/chooser_folder.h"
#include "shell/qt/studio_page.h"

namespace nuvora::shell::qt {
namespace {

// "image/*", "image/png" and ".png" as file-name patterns.
QStringList patterns_for(const QStringList& accepted) {
  const QMimeDatabase mimes;
  QStringList patterns;
  for (const QString& entry : accepted) {
    const QString type = entry.trimmed().toLower();
    if (type.startsWith(u'.')) {
      patterns << u'*' + type;
    } else if (type.endsWith(QStringLiteral("/*"))) {
      const QString family = type.chopped(1);
      for (const QMimeType& mime : mimes.allMimeTypes())
        if (mime.name().startsWith(family)) patterns << mime.globPatterns();
    } else if (const QMimeType mime = mimes.mimeTypeForName(type); mime.isValid()) {
      patterns << mime.globPatterns();
    }
  }
  patterns.removeDuplicates();
  return patterns;
}

QString filter_for(const QStringList& accepted) {
  const QString all = QStringLiteral("All files (*)");
  const QStringList patterns = patterns_for(accepted);
  if (patterns.isEmpty()) return all;
  return QStringLiteral("Accepted files (%1);;%2").arg(patterns.join(u' '), all);
}

std::string local(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

}  // namespace

QStringList StudioPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList& acceptedMimeTypes) {
  const auto exists = [](std::string_view folder) {
    return QFileInfo(QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size()))).isDir();
  };
  const QString start = QString::fromStdString(chooser_start_folder(
      local(last_chooser_folder_), local(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)),
      local(QDir::homePath()), exists));
  QWidget* parent = QWebEngineView::forPage(this);
  const QString filter = filter_for(acceptedMimeTypes);
  QStringList chosen;
  switch (mode) {
    case FileSelectOpen:
      chosen << QFileDialog::getOpenFileName(parent, QString(), start, filter);
      break;
    case FileSelectOpenMultiple:
      chosen = QFileDialog::getOpenFileNames(parent, QString(), start, filter);
      break;
    case FileSelectUploadFolder:
      chosen << QFileDialog::getExistingDirectory(parent, QString(), start);
      break;
    case FileSelectSave:
      chosen << QFileDialog::getSaveFileName(parent, QString(), start, filter);
      break;
  }
  chosen.removeAll(QString());
  if (!chosen.isEmpty()) {
    const QFileInfo first(chosen.first());
    last_chooser_folder_ = mode == FileSelectUploadFolder ? first.absoluteFilePath() : first.absolutePath();
  }
  return chosen;
}

}  // namespace nuvora::shell::qt
