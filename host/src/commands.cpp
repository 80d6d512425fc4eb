#include "commands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace nuvora {

BuildTarget build_target() {
#if defined(__x86_64__) || defined(_M_X64)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr std::string_view arch = "aarch64";
#else
  constexpr std::string_view arch = "unknown";
#endif
#if defined(__APPLE__)
  constexpr std::string_view os = "macos";
#elif defined(_WIN32)
  constexpr std::string_view os = "windows";
#elif defined(__linux__)
  constexpr std::string_view os = "linux";
#else
  constexpr std::string_view os = "unknown";
#endif
  return {arch, os};
}

namespace {

constexpr std::string_view kPlatformInfo = "get_platform_info";
constexpr std::size_t kMaxEchoedName = 64;

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string platform_info_json() {
  const BuildTarget target = build_target();
  // QJsonObject keeps its keys sorted, so the text reads arch, native, os whatever the insert order.
  QJsonObject reply;
  reply.insert(QStringLiteral("os"), to_qstring(target.os));
  reply.insert(QStringLiteral("arch"), to_qstring(target.arch));
  reply.insert(QStringLiteral("native"), true);
  return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

CommandResult handle_command(std::string_view name, std::string_view /*args_json*/) {
  if (name == kPlatformInfo) return {.ok = true, .value_json = platform_info_json(), .error = {}};
  std::string shown(name.substr(0, kMaxEchoedName));
  if (name.size() > kMaxEchoedName) shown += "\u2026";
  return {.ok = false, .value_json = {}, .error = "Unknown command: " + shown};
}

}  // namespace nuvora
