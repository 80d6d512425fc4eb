#pragma once
// The one window: inner size and limits from the settings, the dark background before the page
// paints, and the standard application actions.

#include <QMainWindow>

#include "config.h"

class QWebEngineView;

namespace nuvora::shell::qt {

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const AppIdentity& identity, const WindowSettings& settings, QWebEngineView* view);

 private:
  void buildActions(const AppIdentity& identity);
  QWebEngineView* view_;
};

}  // namespace nuvora::shell::qt
