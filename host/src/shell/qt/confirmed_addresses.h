#pragma once
// The studio server addresses the user confirmed for this window, kept in the host's own settings
// file ($XDG_CONFIG_HOME/nuvora/host.conf, "studio_address = https://…" lines), which the user may
// also edit by hand. The page may ask for an address; only the user's answer in the host's native
// dialog adds it. Loopback addresses (localhost, 127.0.0.0/8, [::1]) are this machine and need no
// question.
#include <QString>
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
    bool reload = false;  // the policy changed; the studio must load again for it to hold
    QString error;        // set when the address is not usable
  };
  // Asks the user (a native dialog over `parent`) whether the window may connect to `url`'s origin.
  Answer confirm(QWidget* parent, const QString& url);

 private:
  bool add(const std::string& origin, QString* error);
  QString file_;
};

// The settings file of this user: $XDG_CONFIG_HOME/nuvora/host.conf.
QString hostSettingsFile();

}  // namespace nuvora::shell::qt
