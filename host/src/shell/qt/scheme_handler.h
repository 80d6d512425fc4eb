#pragma once
// Serves nuvora://localhost/<path> from the asset resolver.

#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace nuvora::shell::qt {

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // `admitted` (may be empty) gives the confirmed studio origins the entry document's policy adds.
  SchemeHandler(AssetResolver resolver, std::function<std::vector<std::string>()> admitted, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetResolver resolver_;
  std::function<std::vector<std::string>()> admitted_;
};

}  // namespace nuvora::shell::qt
