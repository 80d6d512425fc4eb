#include "sidecar/supervisor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nuvora::sidecar {

int server_port_from(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultServerPort;
  long port = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || port > 65535) return kDefaultServerPort;
    port = port * 10 + (*c - '0');
  }
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : kDefaultServerPort;
}

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::checking:
      return "checking";
    case Phase::starting:
      return "starting";
    case Phase::running:
      return "running";
    case Phase::external:
      return "external";
    case Phase::lost:
      return "lost";
    case Phase::failed:
      return "failed";
  }
  return "checking";
}

Supervisor::Supervisor(std::string address) : address_(std::move(address)) {}

void Supervisor::answered() {
  status_.phase = owned_ ? Phase::running : Phase::external;
  if (owned_) our_server_ran_ = true;
  status_.message.clear();
  status_.log_tail.clear();
  ++status_.generation;
}

Action Supervisor::spawn(std::string message) {
  owned_ = true;
  our_server_ran_ = false;
  status_.phase = Phase::starting;
  status_.message = std::move(message);
  status_.log_tail.clear();
  return Action::spawn;
}

void Supervisor::fail(std::string message, std::vector<std::string> tail) {
  owned_ = false;
  status_.phase = Phase::failed;
  status_.message = std::move(message);
  status_.log_tail = std::move(tail);
}

Action Supervisor::on_probe(bool ok) {
  switch (status_.phase) {
    case Phase::checking:
      if (ok) {
        answered();
        return Action::none;
      }
      return spawn("Starting the studio server\u2026");
    case Phase::lost:
      if (!ok && ++probes_lost_ >= kTakeOverAfterProbes) return spawn("Starting the studio server\u2026");
      if (ok) answered();
      return Action::none;
    case Phase::starting:
    case Phase::failed:
      // A server that answers while ours is still starting may be ours; one that answers after a
      // failure was started by someone else and is used as it is.
      if (ok) answered();
      return Action::none;
    case Phase::external:
      if (!ok) {
        probes_lost_ = 0;
        status_.phase = Phase::lost;
        status_.message = "The studio server at " + address_ +
                          " stopped answering. Nuvora reconnects when it is back, or starts its own in a few seconds.";
      }
      return Action::none;
    case Phase::running:
      return Action::none;  // our process's exit is what tells that it stopped
  }
  return Action::none;
}

Action Supervisor::on_exit(const std::string& reason, const std::vector<std::string>& tail) {
  if (!owned_) return Action::none;
  owned_ = false;
  if (status_.phase == Phase::running || our_server_ran_) {
    return spawn("The studio server stopped; starting it again\u2026");
  }
  if (status_.phase == Phase::starting) {
    fail("The studio server could not start: " + (reason.empty() ? std::string("it stopped without a word") : reason),
         tail);
  }
  return Action::none;
}

Action Supervisor::on_start_timeout(const std::vector<std::string>& tail) {
  if (status_.phase != Phase::starting) return Action::none;
  fail("The studio server did not answer at " + address_ + " in time.", tail);
  return Action::stop;
}

Action Supervisor::on_missing_binary(const std::string& looked_in) {
  fail("The studio server (nuvora-server) is not installed beside Nuvora; looked for " + looked_in + ".", {});
  return Action::none;
}

Action Supervisor::on_retry() {
  if (status_.phase == Phase::failed || status_.phase == Phase::lost) return spawn("Starting the studio server\u2026");
  return Action::none;
}

std::string status_json(const Status& status, const std::string& address, const std::string& log_file) {
  QJsonArray tail;
  for (const auto& line : status.log_tail) tail.append(QString::fromStdString(line));
  const QJsonObject reply{
      {QStringLiteral("phase"), QString::fromLatin1(phase_name(status.phase))},
      {QStringLiteral("message"), QString::fromStdString(status.message)},
      {QStringLiteral("logTail"), tail},
      {QStringLiteral("generation"), status.generation},
      {QStringLiteral("address"), QString::fromStdString(address)},
      {QStringLiteral("logFile"), QString::fromStdString(log_file)},
  };
  return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace nuvora::sidecar
