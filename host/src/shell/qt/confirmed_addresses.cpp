#include "shell/qt/confirmed_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "policy/studio_addresses.h"

namespace nuvora::shell::qt {

namespace {
// Addresses the entry document's policy names already: nothing to add for them.
bool alwaysAllowed(const std::string& origin) {
  std::string host = origin.substr(origin.find("://") + 3);
  if (host.rfind("[::1]", 0) == 0) return true;
  host = host.substr(0, host.find(':'));
  return host == "127.0.0.1" || host == "localhost";
}
}  // namespace

QString hostSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/nuvora/host.conf");
}

ConfirmedAddresses::ConfirmedAddresses(QString file) : file_(std::move(file)) {}

std::vector<std::string> ConfirmedAddresses::origins() const {
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return policy::read_studio_addresses(file.readAll().toStdString());
}

bool ConfirmedAddresses::add(const std::string& origin, QString* error) {
  QFile current(file_);
  std::string text;
  if (current.open(QIODevice::ReadOnly)) text = current.readAll().toStdString();
  current.close();
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSaveFile out(file_);
  const std::string updated = policy::with_studio_address(text, origin);
  if (!out.open(QIODevice::WriteOnly) || out.write(updated.data(), static_cast<qint64>(updated.size())) < 0 ||
      !out.commit()) {
    *error = QStringLiteral("Could not save the confirmed address in %1: %2").arg(file_, out.errorString());
    return false;
  }
  return true;
}

ConfirmedAddresses::Answer ConfirmedAddresses::confirm(QWidget* parent, const QString& url,
                                                       std::function<void(const Answer&)> decided) {
  Answer answer;
  const auto origin = policy::studio_origin(url.toStdString());
  if (!origin) {
    answer.error = QStringLiteral("%1 is not an http or https address the window can connect to.").arg(url);
    return answer;
  }
  answer.origin = QString::fromStdString(*origin);
  const auto known = origins();
  if (alwaysAllowed(*origin) || std::find(known.begin(), known.end(), *origin) != known.end()) {
    answer.admitted = true;
    return answer;
  }
  if (policy::is_loopback_origin(*origin)) {
    // This machine: nothing to ask, only the policy to widen.
    answer.admitted = add(*origin, &answer.error);
    answer.reload = answer.admitted;
    return answer;
  }
  if (asking_) {
    answer.error = QStringLiteral("Answer the question about the studio server that is already open first.");
    return answer;
  }
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Connect to a studio server?"),
                              QStringLiteral("Allow Nuvora to connect to the studio server at %1?").arg(answer.origin),
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setInformativeText(
      QStringLiteral("Only allow a server you run or trust: it receives your camera, microphone and voice. "
                     "Your answer is kept in %1.")
          .arg(file_));
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  asking_ = true;
  QObject::connect(box, &QMessageBox::finished, box, [this, box, decided, origin = *origin](int) {
    asking_ = false;
    Answer outcome;
    outcome.origin = QString::fromStdString(origin);
    if (box->clickedButton() == box->button(QMessageBox::Yes) && add(origin, &outcome.error)) {
      outcome.admitted = true;
      outcome.reload = true;
    }
    decided(outcome);
  });
  box->open();
  answer.pending = true;
  return answer;
}

}  // namespace nuvora::shell::qt
