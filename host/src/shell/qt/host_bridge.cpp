#include "shell/qt/host_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

namespace nuvora::shell::qt {

namespace {

QString failure(const QString& message) {
  const QJsonObject reply{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

}  // namespace

HostBridge::HostBridge(CommandHandler handler, const AppOrigin& origin, QWebEnginePage* page, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), origin_(origin), page_(page) {}

QString HostBridge::invoke(const QString& command, const QString& argsJson) {
  // The channel's transport exists in every main frame, whatever its origin: answer only the studio.
  if (!origin_.matches(page_->url())) return failure(QStringLiteral("Commands are answered for the studio only."));
  const QByteArray name = command.toUtf8();
  const QByteArray args = argsJson.toUtf8();
  const CommandResult result = handler_(std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                                        std::string_view(args.constData(), static_cast<std::size_t>(args.size())));
  if (!result.ok) return failure(QString::fromStdString(result.error));
  return QStringLiteral("{\"ok\":true,\"value\":") + QString::fromStdString(result.value_json) + QLatin1Char('}');
}

}  // namespace nuvora::shell::qt
