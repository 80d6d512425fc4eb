#include "shell/qt/studio_page.h"

#include <QtGlobal>

namespace nuvora::shell::qt {

StudioPage::StudioPage(QWebEngineProfile* profile, const AppOrigin& origin, QObject* parent)
    : QWebEnginePage(profile, parent), origin_(origin), log_console_(qEnvironmentVariableIsSet("NUVORA_LOG_CONSOLE")) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &StudioPage::decidePermission);
}

void StudioPage::decidePermission(const QUrl& origin, Feature feature) {
  const bool media =
      feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
  const bool granted = media && origin_.matches(origin);
  setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

bool StudioPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  // Frames may show other content (a blob or data URL preview), but the window stays the studio.
  if (!isMainFrame) return true;
  return origin_.matches(url);
}

QWebEnginePage* StudioPage::createWindow(WebWindowType) { return nullptr; }

void StudioPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                          const QString& source) {
  if (!log_console_) return;
  static const char* const kLevels[] = {"info", "warning", "error"};
  qInfo("[page %s] %s (%s:%d)", kLevels[level], qUtf8Printable(message), qUtf8Printable(source), line);
}

}  // namespace nuvora::shell::qt
