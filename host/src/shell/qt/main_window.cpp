#include "shell/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QWebEngineView>

namespace nuvora::shell::qt {

namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

}  // namespace

MainWindow::MainWindow(const AppIdentity& identity, const WindowSettings& settings, QWebEngineView* view)
    : view_(view) {
  setWindowTitle(text(settings.title));
  setObjectName(text(settings.label));
  const QColor background(settings.background.r, settings.background.g, settings.background.b, settings.background.a);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Base, background);
  setPalette(palette);
  setAutoFillBackground(true);
  view_->setPalette(palette);
  view_->setAutoFillBackground(true);
  setCentralWidget(view_);
  setMinimumSize(settings.min_width, settings.min_height);
  resize(settings.width, settings.height);
  buildActions(identity);
}

void MainWindow::buildActions(const AppIdentity& identity) {
  const QString product = text(identity.product_name);
  auto add = [this](QMenu* menu, const QString& title, QKeySequence keys, auto slot) {
    auto* action = new QAction(title, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    // Added to the window as well, so the shortcuts work where no menu bar is shown.
    addAction(action);
    if (menu != nullptr) menu->addAction(action);
    return action;
  };

  // A global menu bar (macOS, some Linux desktops) gets the full application menu; elsewhere the
  // window keeps the same actions as shortcuts and shows no menu bar, so the inner size is the page.
  QMenuBar* bar = menuBar();
  const bool global = bar->isNativeMenuBar();
  QMenu* app = global ? bar->addMenu(product) : nullptr;
  QMenu* file = global ? bar->addMenu(tr("File")) : nullptr;
  QMenu* edit = global ? bar->addMenu(tr("Edit")) : nullptr;
  QMenu* viewMenu = global ? bar->addMenu(tr("View")) : nullptr;
  QMenu* window = global ? bar->addMenu(tr("Window")) : nullptr;
  if (global) bar->addMenu(tr("Help"));
  if (!global) setMenuBar(nullptr);

  if (app != nullptr) {
    QAction* about = app->addAction(tr("About %1").arg(product));
    about->setMenuRole(QAction::AboutRole);
    const QString version = text(identity.version);
    connect(about, &QAction::triggered, this,
            [this, product, version] { QMessageBox::about(this, product, tr("%1 %2").arg(product, version)); });
  }
  QAction* quit = add(app, tr("Quit %1").arg(product), QKeySequence::Quit, [] { QApplication::quit(); });
  quit->setMenuRole(QAction::QuitRole);
  add(file, tr("Close Window"), QKeySequence::Close, [this] { close(); });

  if (edit != nullptr) {
    // On a global menu bar the editing shortcuts live in the Edit menu; elsewhere the web view
    // handles them in text fields by itself.
    const std::pair<QString, QWebEnginePage::WebAction> editing[] = {
        {tr("Undo"), QWebEnginePage::Undo},   {tr("Redo"), QWebEnginePage::Redo},
        {tr("Cut"), QWebEnginePage::Cut},     {tr("Copy"), QWebEnginePage::Copy},
        {tr("Paste"), QWebEnginePage::Paste}, {tr("Select All"), QWebEnginePage::SelectAll}};
    for (const auto& [title, webAction] : editing) {
      if (webAction == QWebEnginePage::Cut) edit->addSeparator();
      QAction* action = view_->pageAction(webAction);
      action->setText(title);
      edit->addAction(action);
    }
  }
  add(viewMenu, tr("Full Screen"), QKeySequence::FullScreen,
      [this] { isFullScreen() ? showNormal() : showFullScreen(); });
  add(window, tr("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [this] { showMinimized(); });
  if (window != nullptr) {
    window->addAction(tr("Maximize"), this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    window->addSeparator();
    window->addAction(tr("Close Window"), this, [this] { close(); });
  }
}

}  // namespace nuvora::shell::qt
