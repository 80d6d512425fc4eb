#pragma once
// Serves nuvora://localhost/<path> from the asset resolver.

#include <QWebEngineUrlSchemeHandler>

#include "shell/shell.h"

namespace nuvora::shell::qt {

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  SchemeHandler(AssetResolver resolver, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetResolver resolver_;
};

}  // namespace nuvora::shell::qt
