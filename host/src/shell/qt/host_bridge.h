#pragma once
// The object the page reaches through QWebChannel as `host`. Slots cannot throw across the channel,
// so every answer is JSON text: {"ok":true,"value":…} or {"ok":false,"error":"…"}.

#include <QObject>
#include <QString>

#include "shell/qt/app_origin.h"
#include "shell/shell.h"

class QWebEnginePage;

namespace nuvora::shell::qt {

class HostBridge final : public QObject {
  Q_OBJECT
 public:
  HostBridge(CommandHandler handler, const AppOrigin& origin, QWebEnginePage* page, QObject* parent);

  Q_INVOKABLE QString invoke(const QString& command, const QString& argsJson);

 private:
  CommandHandler handler_;
  const AppOrigin& origin_;
  QWebEnginePage* page_;
};

}  // namespace nuvora::shell::qt
