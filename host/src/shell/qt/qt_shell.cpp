// The shell on Qt 6 WebEngine: scheme registration before the application exists, a named
// disk-backed profile, the studio page with its command channel, and the main window.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMainWindow>
#include <QNativeGestureEvent>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QWheelEvent>
#include <csignal>
#include <future>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "shell/qt/app_origin.h"
#include "shell/qt/confirmed_addresses.h"
#include "shell/qt/download_saver.h"
#include "shell/qt/engine_flags.h"
#include "shell/qt/host_bridge.h"
#include "shell/qt/main_window.h"
#include "shell/qt/noise_filter.h"
#include "shell/qt/scheme_handler.h"
#include "shell/qt/sidecar.h"
#include "shell/qt/studio_page.h"
#include "shell/shell.h"

namespace nuvora::shell {

namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

void registerAppScheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure so the page may use the camera and microphone; CORS-enabled so module scripts load. Not
  // LocalAccessAllowed: with it the page could read any file: URL (fetch, XHR, scripts, listings).
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// Chromium refuses to start as root with its sandbox on; users are never root, CI is.
void allowRootWithoutSandbox() {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Read when the web engine starts, so set before the first profile exists.
void addHostEngineFlags() {
  const std::string flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(with_host_features(flags)));
}

// Page zoom hot keys are off: Ctrl+wheel and pinch gestures never reach the view.
class NoZoomFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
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
  // The window's icon comes from the asset table; fetching the page's icon as well would only decode
  // the 1024-pixel logo again, on the page's main thread, while the studio starts.
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // Nothing the page loads may reach local files, whatever the scheme flags say.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
}

// Window managers show a window's icon at 256 pixels at most; the 1024-pixel logo as it is would keep
// 4 MiB of pixels (and their copies for the X server) for nothing. Decoding and scaling take ~30 ms,
// so they run beside the web engine's start instead of before it.
constexpr int kWindowIconSize = 256;

std::future<QImage> decodeIconInBackground(const AssetResolver& assets) {
  return std::async(std::launch::async, [assets] {
    const assets::ServeResult logo = assets("/logo.png");
    QImage image;
    if (logo.found) image.loadFromData(logo.asset.bytes.data(), static_cast<int>(logo.asset.bytes.size()), "PNG");
    if (image.width() > kWindowIconSize || image.height() > kWindowIconSize) {
      image = image.scaled(kWindowIconSize, kWindowIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
  });
}

QIcon iconFrom(const QImage& image) { return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)); }

// The window shows as soon as the page starts loading. Holding it back until the page had loaded
// (so that setting up its GL surface would not hold up navigation) was measured to paint the studio
// later, not sooner: 2.3-2.5x a bare page's first paint against 1.8-2.0x shown at once, with the
// mount no sooner either (bench/host/RESULTS.md).
void showNow(QMainWindow* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// Start-up frees a lot (decoded assets, the engine's and GL's own set-up) that glibc keeps resident in
// its heaps; handing it back once the studio is up is ~10-15 MB less for the idle studio, for ~2 ms.
constexpr int kReleaseStartUpMemoryAfter = 3000;  // ms after the load starts

void releaseStartUpMemoryLater(QObject* context) {
#if defined(__GLIBC__)
  QTimer::singleShot(kReleaseStartUpMemoryAfter, context, [] { malloc_trim(0); });
#else
  Q_UNUSED(context);
#endif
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
  qt::quietKnownNoise();
  registerAppScheme();
  allowRootWithoutSandbox();
  addHostEngineFlags();
  QCoreApplication::setApplicationName(text(context.identity.product_name));
  QCoreApplication::setApplicationVersion(text(context.identity.version));
  QCoreApplication::setOrganizationDomain(QStringLiteral("nuvorahq.com"));
  QApplication app(argc, argv);
  // Ties the window to the installed desktop entry (Wayland's app id, the taskbar's icon and name).
  QGuiApplication::setDesktopFileName(text(context.identity.bundle_identifier));
  std::future<QImage> icon = decodeIconInBackground(context.assets);
  quitOnTerminationSignals(&app);

  const QUrl entry =
      context.dev_url.empty()
          ? QUrl(
                QStringLiteral("%1://%2/%3").arg(text(kAppScheme), text(kAppHost), text(context.window.entry_document)))
          : QUrl(QString::fromStdString(context.dev_url));
  const qt::AppOrigin origin(entry);

  QWebEngineProfile* profile = createProfile(context.identity, &app);
  auto* addresses = new qt::ConfirmedAddresses(qt::hostSettingsFile());
  const std::unique_ptr<qt::ConfirmedAddresses> ownAddresses(addresses);
  profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())),
                                   new qt::SchemeHandler(
                                       context.assets, [addresses] { return addresses->origins(); }, profile));
  injectWebChannelScript(profile);

  auto* view = new QWebEngineView();
  auto* page = new qt::StudioPage(profile, origin, view);
  const QColor background(context.window.background.r, context.window.background.g, context.window.background.b,
                          context.window.background.a);
  page->setBackgroundColor(background);
  configureSettings(page->settings());
  view->setPage(page);
  qt::saveStudioDownloads(profile, page, origin);

  auto* server = new qt::Sidecar(&app);
  server->start();
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("host"), new qt::HostBridge(server->commandsBefore(context.commands), origin,
                                                                     page, addresses, channel));
  page->setWebChannel(channel);

  qt::MainWindow window(context.identity, context.window, view);
  NoZoomFilter noZoom;
  app.installEventFilter(&noZoom);

  // Laid out now, so the page starts at the window's size even though the window shows later.
  window.layout()->activate();
  page->load(entry);
  QApplication::setWindowIcon(iconFrom(icon.get()));
  showNow(&window);
  releaseStartUpMemoryLater(&app);
  const int status = QApplication::exec();
  // The page must go before its profile.
  delete view;
  return status;
}

}  // namespace nuvora::shell
