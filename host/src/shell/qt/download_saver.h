#pragma once
// Downloads the studio itself starts (recordings, snapshots, clips) go to the user's Downloads
// folder under a cleaned name that never replaces a file. Anything else is cancelled: another page,
// a "save page", or a URL the studio's own origin did not make (a foreign frame's blob or data URL).

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "shell/qt/app_origin.h"

namespace nuvora::shell::qt {

void saveStudioDownloads(QWebEngineProfile* profile, QWebEnginePage* page, const AppOrigin& origin);

}  // namespace nuvora::shell::qt
