#include "shell/qt/studio_page.h"

#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtGlobal>

namespace nuvora::shell::qt {

namespace {

// Chromium 102 commits about:blank and about:srcdoc in the main frame without asking
// acceptNavigationRequest, so the page itself cancels them: its navigate event, heard from Qt's own
// script world where the page's scripts cannot remove the listener, refuses every main-frame
// navigation that leaves the app's origin (downloads of the studio's own blobs stay allowed).
constexpr char kStayOnTheAppScript[] = R"JS(
if (window.navigation) {
  window.navigation.addEventListener('navigate', (event) => {
    let origin = 'null';
    try { origin = new URL(event.destination.url).origin; } catch (_) {}
    if (origin !== location.origin && event.cancelable) event.preventDefault();
  });
}
)JS";

}  // namespace

StudioPage::StudioPage(QWebEngineProfile* profile, const AppOrigin& origin, QObject* parent)
    : QWebEnginePage(profile, parent), origin_(origin), log_console_(qEnvironmentVariableIsSet("NUVORA_LOG_CONSOLE")) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &StudioPage::decidePermission);
  QWebEngineScript guard;
  guard.setName(QStringLiteral("nuvora-stay-on-the-app"));
  guard.setSourceCode(QString::fromUtf8(kStayOnTheAppScript));
  guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
  guard.setWorldId(QWebEngineScript::ApplicationWorld);
  guard.setRunsOnSubFrames(false);
  scripts().insert(guard);
  // Should a navigation the event could not cancel commit anyway, the studio comes back. Only after
  // the studio itself was showing: an entry document that fails to load is not retried in a loop.
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    const bool studio = origin_.matches(url);
    if (!studio && showing_studio_) {
      qWarning("nuvora: the window left the studio for another page; loading the studio again");
      QTimer::singleShot(0, this, [this] { load(origin_.entry()); });
    }
    showing_studio_ = studio;
  });
}

void StudioPage::decidePermission(const QUrl& origin, Feature feature) {
  const bool media = feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
  const bool granted = media && origin.isValid() && origin_.matches(origin);
  setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

bool StudioPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (isMainFrame) return origin_.matches(url);
  // Frames may show other content (a blob or data URL preview, a vendor's https page), but never
  // the studio itself: a studio inside a foreign frame would get the camera without the window
  // being the studio. Any other scheme (mailto:, a desktop's custom handlers) would be handed to
  // the desktop to open, so a frame never navigates to one.
  const QString scheme = url.scheme().toLower();
  const bool content = scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
                       scheme == QLatin1String("about") || scheme == QLatin1String("https");
  return content && !origin_.matches(url);
}

QWebEnginePage* StudioPage::createWindow(WebWindowType) { return nullptr; }

void StudioPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                          const QString& source) {
  if (!log_console_) return;
  static const char* const kLevels[] = {"info", "warning", "error"};
  qInfo("[page %s] %s (%s:%d)", kLevels[level], qUtf8Printable(message), qUtf8Printable(source), line);
}

}  // namespace nuvora::shell::qt
