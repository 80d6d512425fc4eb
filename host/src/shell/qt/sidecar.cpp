#include "shell/qt/sidecar.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "sidecar/server_binary.h"

namespace nuvora::shell::qt {

namespace {

constexpr int kProbeTimeout = 1500;       // ms for one /health answer on loopback
constexpr int kStartingProbeEvery = 200;  // ms while our server starts
constexpr int kWaitingProbeEvery = 1000;  // ms while nothing answers
// Each probe is a line in the server's request log. Our own server's exit is seen at once without
// them, so it is only asked now and then; a server someone else runs is watched more closely.
constexpr int kOwnProbeEvery = 10000;      // ms
constexpr int kExternalProbeEvery = 2000;  // ms
// Long enough for a first start on a loaded two-core machine; a server that refuses to start says
// so and exits well before.
constexpr int kStartLimit = 20000;  // ms
constexpr int kStopGrace = 3000;    // ms between SIGTERM and SIGKILL at quit

std::string env(const char* name) {
  const QByteArray value = qgetenv(name);
  return value.toStdString();
}

bool isExecutableFile(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return info.isFile() && info.isExecutable();
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Runs in the child between fork and exec, so only async-signal-safe calls. Qt 6.4's QProcess hands
// the child every descriptor the window holds without close-on-exec (the DevTools socket, the X
// connection, Chromium's pipes); the server would keep them open after the window closes them.
void prepareServerChild() {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the window, even one killed outright
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long most = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (most > 0 && most < 65536 ? most : 65536); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

CommandResult answer(std::string json) { return {.ok = true, .value_json = std::move(json), .error = {}}; }

}  // namespace

Sidecar::Sidecar(QObject* parent)
    : QObject(parent),
      port_(sidecar::server_port_from(qgetenv("NUVORA_SERVER_PORT").constData())),
      address_("127.0.0.1:" + std::to_string(port_)),
      log_path_(sidecar::server_log_path(env("XDG_STATE_HOME"), env("HOME"))),
      supervisor_(address_),
      network_(new QNetworkAccessManager(this)) {
  const std::string override_path = env("NUVORA_SERVER_BINARY");
  const std::string dir = QCoreApplication::applicationDirPath().toStdString();
  binary_ = sidecar::find_server_binary(override_path, dir, isExecutableFile).value_or("");
  looked_in_ = joined(sidecar::server_binary_candidates(override_path, dir));
  probe_timer_.setSingleShot(true);
  connect(&probe_timer_, &QTimer::timeout, this, &Sidecar::probe);
  start_limit_.setSingleShot(true);
  connect(&start_limit_, &QTimer::timeout, this, [this] { act(supervisor_.on_start_timeout(tail_.lines())); });
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Sidecar::stopOwnServer);
}

Sidecar::~Sidecar() { stopOwnServer(); }

void Sidecar::start() { probe(); }

CommandHandler Sidecar::commandsBefore(CommandHandler rest) {
  return [this, rest = std::move(rest)](std::string_view name, std::string_view args) -> CommandResult {
    if (name == "server_status") return answer(sidecar::status_json(supervisor_.status(), address_, log_path_));
    if (name == "restart_server") {
      act(supervisor_.on_retry());
      return answer(sidecar::status_json(supervisor_.status(), address_, log_path_));
    }
    return rest(name, args);
  };
}

void Sidecar::probe() {
  if (probing_) return;
  probing_ = true;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port_)));
  request.setTransferTimeout(kProbeTimeout);
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    probing_ = false;
    const bool ok = reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
                    QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("service")).toString() ==
                        QStringLiteral("nuvora-server");
    onProbe(ok);
  });
}

void Sidecar::onProbe(bool answered) {
  act(supervisor_.on_probe(answered));
  if (supervisor_.status().phase != sidecar::Phase::starting) start_limit_.stop();
  scheduleProbe();
}

void Sidecar::scheduleProbe() {
  if (probe_timer_.isActive() || probing_) return;
  switch (supervisor_.status().phase) {
    case sidecar::Phase::starting:
      return probe_timer_.start(kStartingProbeEvery);
    case sidecar::Phase::running:
      return probe_timer_.start(kOwnProbeEvery);
    case sidecar::Phase::external:
      return probe_timer_.start(kExternalProbeEvery);
    default:
      return probe_timer_.start(kWaitingProbeEvery);
  }
}

void Sidecar::act(sidecar::Action action) {
  if (action == sidecar::Action::spawn) {
    if (binary_.empty()) {
      supervisor_.on_missing_binary(looked_in_);
    } else {
      spawn();
    }
  } else if (action == sidecar::Action::stop) {
    stopOwnServer();
  }
  scheduleProbe();
}

void Sidecar::openLog() {
  if (log_path_.empty()) return;
  const QString path = QString::fromStdString(log_path_);
  if (log_.isOpen()) log_.close();
  const QString dir = QFileInfo(path).absolutePath();
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (QFileInfo(path).size() > static_cast<qint64>(sidecar::kLogRotateBytes)) {
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
  }
  log_.setFileName(path);
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (log_.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly)) log_.setPermissions(ownerOnly);
}

void Sidecar::spawn() {
  openLog();
  tail_.clear();
  process_ = new QProcess(this);
  process_->setProgram(QString::fromStdString(binary_));
  process_->setArguments(
      {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port_)});
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setChildProcessModifier(prepareServerChild);
  connect(process_, &QProcess::readyRead, this, &Sidecar::onOutput);
  connect(process_, &QProcess::finished, this, &Sidecar::onFinished);
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || process_ == nullptr) return;
    tail_.append(process_->errorString().toStdString() + "\n");
    onFinished(-1, QProcess::CrashExit);
  });
  if (log_.isOpen()) {
    log_.write(QStringLiteral("--- %1 nuvora-server --port %2\n")
                   .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                   .arg(port_)
                   .toUtf8());
    log_.flush();
  }
  process_->start();
  start_limit_.start(kStartLimit);
}

void Sidecar::onOutput() {
  if (process_ == nullptr) return;
  const QByteArray chunk = process_->readAll();
  tail_.append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
  if (!log_.isOpen()) return;
  log_.write(chunk);
  log_.flush();
  if (log_.size() > static_cast<qint64>(sidecar::kLogRotateBytes)) openLog();
}

void Sidecar::onFinished(int code, QProcess::ExitStatus how) {
  if (process_ == nullptr) return;
  onOutput();
  process_->disconnect(this);
  process_->deleteLater();
  process_ = nullptr;
  start_limit_.stop();
  const auto lines = tail_.lines();
  std::string reason = sidecar::exit_reason(lines, how == QProcess::CrashExit);
  if (reason.empty()) {
    reason = how == QProcess::CrashExit ? "it was stopped by a signal" : "it ended with status " + std::to_string(code);
  }
  if (log_.isOpen()) {
    log_.write(QByteArray("--- nuvora-server ended: ") + QByteArray::fromStdString(reason) + '\n');
    log_.flush();
  }
  act(supervisor_.on_exit(reason, lines));
}

void Sidecar::stopOwnServer() {
  if (process_ == nullptr) return;
  QProcess* process = process_;
  process_ = nullptr;
  process->disconnect(this);
  start_limit_.stop();
  process->terminate();
  if (!process->waitForFinished(kStopGrace)) {
    process->kill();
    process->waitForFinished(kStopGrace);
  }
  if (log_.isOpen()) {
    log_.write(process->readAll());
    log_.write("--- nuvora-server stopped by Nuvora\n");
    log_.flush();
  }
  process->deleteLater();
  // Told to no one: at quit nothing is to be restarted, and after a start timeout the supervisor has
  // already reported the failure.
}

}  // namespace nuvora::shell::qt
