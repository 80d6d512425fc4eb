// The shell on Qt 6 WebEngine: scheme registration before the application exists, a named
// disk-backed profile, the studio page with its command channel, and the main window.
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QNativeGestureEvent>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QSocketNotifier>
#include <QWheelEvent>
#include <memory>

#include "shell/qt/app_origin.h"
#include "shell/qt/host_bridge.h"
#include "shell/qt/main_window.h"
#include "shell/qt/scheme_handler.h"
#include "shell/qt/studio_page.h"
#include "shell/shell.h"

namespace nuvora::shell {

namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

void registerAppScheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure so the page may use the camera and microphone; CORS-enabled so module scripts load.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// Chromium refuses to start as root with its sandbox on; users are never root, CI is.
void allowRootWithoutSandbox() {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Page zoom hot keys are off: Ctrl+wheel and pinch gestures never reach the view.
class NoZoomFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
      return true;
    }
    if (event->type() == QEvent::NativeGesture &&
        static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture) {
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void injectWebChannelScript(QWebEngineProfile* profile) {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) throw ShellError("Qt's qwebchannel.js resource is missing");
  QWebEngineScript script;
  script.setName(QStringLiteral("qwebchannel"));
  script.setSourceCode(QString::fromUtf8(file.readAll()));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  profile->scripts()->insert(script);
}

QWebEngineProfile* createProfile(const AppIdentity& identity, QObject* parent) {
  // A named profile keeps local storage on disk across launches, in the per-user data folder.
  auto* profile = new QWebEngineProfile(text(identity.package_name), parent);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
                       text(identity.bundle_identifier);
  QDir().mkpath(base);
  profile->setPersistentStoragePath(base + QStringLiteral("/webengine"));
  profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
                        text(identity.bundle_identifier));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  return profile;
}

void configureSettings(QWebEngineSettings* settings) {
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
}

// Files the studio saves (recordings, snapshots, clips) go to the user's Downloads folder.
void saveDownloadsOfThePage(QWebEngineProfile* profile, QWebEnginePage* page) {
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                   [page](QWebEngineDownloadRequest* download) {
                     if (download->page() != page) {
                       download->cancel();
                       return;
                     }
                     const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
                     QDir().mkpath(folder);
                     download->setDownloadDirectory(folder);
                     download->accept();
                   });
}

QIcon iconFromAssets(const AssetResolver& assets) {
  const assets::ServeResult logo = assets("/logo.png");
  QPixmap pixmap;
  if (logo.found) {
    pixmap.loadFromData(logo.asset.bytes.data(), static_cast<uint>(logo.asset.bytes.size()), "PNG");
  }
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// SIGINT and SIGTERM (a terminal's Ctrl+C, a logout) quit through the event loop, so the web
// engine shuts down properly and keeps what the page stored.
int g_quit_pipe[2] = {-1, -1};

void requestQuit(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_quit_pipe[1], &byte, 1);
}

void quitOnTerminationSignals(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_quit_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_quit_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(g_quit_pipe[0], &byte, 1);
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = requestQuit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int run(const AppContext& context, int argc, char** argv) {
  registerAppScheme();
  allowRootWithoutSandbox();
  QCoreApplication::setApplicationName(text(context.identity.product_name));
  QCoreApplication::setApplicationVersion(text(context.identity.version));
  QCoreApplication::setOrganizationDomain(QStringLiteral("nuvorahq.com"));
  QApplication app(argc, argv);
  QApplication::setWindowIcon(iconFromAssets(context.assets));
  quitOnTerminationSignals(&app);

  const QUrl entry = context.dev_url.empty()
                         ? QUrl(QStringLiteral("%1://%2/%3")
                                    .arg(text(kAppScheme), text(kAppHost), text(context.window.entry_document)))
                         : QUrl(QString::fromStdString(context.dev_url));
  const qt::AppOrigin origin(entry);

  QWebEngineProfile* profile = createProfile(context.identity, &app);
  profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())),
                                   new qt::SchemeHandler(context.assets, profile));
  injectWebChannelScript(profile);

  auto* view = new QWebEngineView();
  auto* page = new qt::StudioPage(profile, origin, view);
  const QColor background(context.window.background.r, context.window.background.g, context.window.background.b,
                          context.window.background.a);
  page->setBackgroundColor(background);
  configureSettings(page->settings());
  view->setPage(page);
  saveDownloadsOfThePage(profile, page);

  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("host"), new qt::HostBridge(context.commands, origin, page, channel));
  page->setWebChannel(channel);

  qt::MainWindow window(context.identity, context.window, view);
  NoZoomFilter noZoom;
  app.installEventFilter(&noZoom);

  page->load(entry);
  window.show();
  window.raise();
  window.activateWindow();
  const int status = QApplication::exec();
  // The page must go before its profile.
  delete view;
  return status;
}

}  // namespace nuvora::shell
