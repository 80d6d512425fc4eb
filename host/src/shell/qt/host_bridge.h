#pragma once
// The object the page reaches through QWebChannel as `host`. Slots cannot throw across the channel,
// so every answer is JSON text: {"ok":true,"value":…} or {"ok":false,"error":"…"}.

#include <QObject>
#include <QString>

#include "shell/qt/app_origin.h"
#include "shell/qt/confirmed_addresses.h"
#include "shell/shell.h"

class QWebEnginePage;

namespace nuvora::shell::qt {

class HostBridge final : public QObject {
  Q_OBJECT
 public:
  HostBridge(CommandHandler handler, const AppOrigin& origin, QWebEnginePage* page, ConfirmedAddresses* addresses,
             QObject* parent);

  Q_INVOKABLE QString invoke(const QString& command, const QString& argsJson);

 private:
  CommandHandler handler_;
  const AppOrigin& origin_;
  QString confirmStudioAddress(const QString& argsJson);
  QWebEnginePage* page_;
  ConfirmedAddresses* addresses_;
};

}  // namespace nuvora::shell::qt
