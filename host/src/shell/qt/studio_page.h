#pragma once
// The studio's page: stays on the app origin (about: pages included), grants camera and microphone
// to it alone, opens no other windows.

#include <QWebEnginePage>

#include "shell/qt/app_origin.h"

namespace nuvora::shell::qt {

class StudioPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  StudioPage(QWebEngineProfile* profile, const AppOrigin& origin, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
  // Opens in the user's pictures folder (or where the last pick was) rather than the working folder.
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

 private:
  void decidePermission(const QUrl& origin, Feature feature);

  const AppOrigin& origin_;
  bool log_console_;
  QString last_chooser_folder_;
  bool showing_studio_ = false;
};

}  // namespace nuvora::shell::qt
