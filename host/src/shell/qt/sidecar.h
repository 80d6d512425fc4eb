#pragma once
// The window's studio server: probes 127.0.0.1:<port>/health, starts `nuvora-server` when nothing
// answers, writes its output to the log file, restarts it when it stops, and ends it when the
// application quits (only the one it started). The page reads the state through two commands.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <string>

#include "shell/shell.h"
#include "sidecar/server_log.h"
#include "sidecar/supervisor.h"

class QNetworkAccessManager;

namespace nuvora::shell::qt {

class Sidecar final : public QObject {
  Q_OBJECT
 public:
  explicit Sidecar(QObject* parent);
  ~Sidecar() override;

  void start();
  // `server_status` and `restart_server`, answered here; every other command goes to `rest`.
  CommandHandler commandsBefore(CommandHandler rest);

 private:
  void probe();
  void onProbe(bool answered);
  void act(sidecar::Action action);
  void spawn();
  void onOutput();
  void onFinished(int code, QProcess::ExitStatus how);
  void openLog();
  void scheduleProbe();
  void stopOwnServer();

  int port_;
  std::string address_;
  std::string log_path_;
  std::string binary_;
  std::string looked_in_;
  sidecar::Supervisor supervisor_;
  sidecar::OutputTail tail_{12};
  QNetworkAccessManager* network_;
  QProcess* process_ = nullptr;
  QFile log_;
  QTimer probe_timer_;
  QTimer start_limit_;
  bool probing_ = false;
};

}  // namespace nuvora::shell::qt
