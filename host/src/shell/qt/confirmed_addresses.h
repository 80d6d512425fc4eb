#pragma once
// The studio server addresses the user confirmed for this window, kept in the host's own settings
// file ($XDG_CONFIG_HOME/nuvora/host.conf, "studio_address = https://…" lines), which the user may
// also edit by hand. The page may ask for an address; only the user's answer in the host's native
// dialog adds it. Loopback addresses (localhost, 127.0.0.0/8, [::1]) are this machine and need no
// question.
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace nuvora::shell::qt {

class ConfirmedAddresses {
 public:
  explicit ConfirmedAddresses(QString file);
  // Read afresh each time, so an address added by hand counts at the next load of the studio.
  std::vector<std::string> origins() const;

  struct Answer {
    bool admitted = false;
    bool reload = false;   // the policy changed; the studio must load again for it to hold
    bool pending = false;  // the user is being asked; `decided` tells the outcome
    QString origin;
    QString error;  // set when the address is not usable
  };
  // Whether the window may connect to `url`'s origin: at once for loopback and confirmed origins;
  // otherwise a native dialog over `parent` asks the user (without blocking the event loop, whose
  // web engine tasks must go on) and `decided` gets the final answer.
  Answer confirm(QWidget* parent, const QString& url, std::function<void(const Answer&)> decided);

 private:
  bool add(const std::string& origin, QString* error);
  QString file_;
  bool asking_ = false;
};

// The settings file of this user: $XDG_CONFIG_HOME/nuvora/host.conf.
QString hostSettingsFile();

}  // namespace nuvora::shell::qt
