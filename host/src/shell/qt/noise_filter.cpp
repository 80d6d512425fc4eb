#include "shell/qt/noise_filter.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "shell/output_noise.h"

namespace nuvora::shell::qt {

namespace {

QtMessageHandler g_previous = nullptr;

void filtered(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray text = message.toUtf8();
  const std::string_view category = context.category != nullptr ? context.category : "default";
  if (type != QtFatalMsg &&
      is_known_noise(category, std::string_view(text.constData(), static_cast<std::size_t>(text.size()))))
    return;
  if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

void quietKnownNoise() { g_previous = qInstallMessageHandler(filtered); }

}  // namespace nuvora::shell::qt
