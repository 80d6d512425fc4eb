#include "shell/qt/host_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

namespace nuvora::shell::qt {

namespace {

QString failure(const QString& message) {
  const QJsonObject reply{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

}  // namespace

HostBridge::HostBridge(CommandHandler handler, const AppOrigin& origin, QWebEnginePage* page,
                       ConfirmedAddresses* addresses, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), origin_(origin), page_(page), addresses_(addresses) {}

// The page may ask; only the user's answer in the native dialog admits a studio server elsewhere.
QString HostBridge::confirmStudioAddress(const QString& argsJson) {
  const QString url = QJsonDocument::fromJson(argsJson.toUtf8()).object().value(QStringLiteral("url")).toString();
  auto* view = qobject_cast<QWidget*>(page_->parent());
  // The policy is read when the entry document loads; the answer reaches the page first.
  auto reload = [page = page_] {
    QTimer::singleShot(0, page, [page] { page->triggerAction(QWebEnginePage::Reload); });
  };
  auto decided = [page = page_, reload](const ConfirmedAddresses::Answer& outcome) {
    if (outcome.reload) return reload();
    // A no (or a file that could not be written) is told to the page, which says so.
    const QJsonObject detail{{QStringLiteral("origin"), outcome.origin},
                             {QStringLiteral("admitted"), false},
                             {QStringLiteral("error"), outcome.error}};
    const QString json = QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact));
    page->runJavaScript(
        QStringLiteral("window.dispatchEvent(new CustomEvent('nuvora-studio-address', { detail: %1 }))").arg(json));
  };
  const ConfirmedAddresses::Answer answer =
      addresses_->confirm(view ? view->window() : nullptr, url, std::move(decided));
  if (!answer.error.isEmpty()) return failure(answer.error);
  if (answer.reload) reload();
  const QJsonObject value{{QStringLiteral("admitted"), answer.admitted},
                          {QStringLiteral("reload"), answer.reload},
                          {QStringLiteral("pending"), answer.pending},
                          {QStringLiteral("origin"), answer.origin}};
  const QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("value"), value}};
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QString HostBridge::invoke(const QString& command, const QString& argsJson) {
  // The channel's transport exists in every main frame, whatever its origin: answer only the studio.
  if (!origin_.matches(page_->url())) return failure(QStringLiteral("Commands are answered for the studio only."));
  if (command == QStringLiteral("confirm_studio_address") && addresses_ != nullptr)
    return confirmStudioAddress(argsJson);
  const QByteArray name = command.toUtf8();
  const QByteArray args = argsJson.toUtf8();
  const CommandResult result = handler_(std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                                        std::string_view(args.constData(), static_cast<std::size_t>(args.size())));
  if (!result.ok) return failure(QString::fromStdString(result.error));
  return QStringLiteral("{\"ok\":true,\"value\":") + QString::fromStdString(result.value_json) + QLatin1Char('}');
}

}  // namespace nuvora::shell::qt
