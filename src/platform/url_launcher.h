#pragma once

#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace zyn {

// Opens an address with the application the system registers for it (the web browser for web
// pages). Each caller names the schemes it allows, so an address from outside cannot start
// something else. Tests replace it and record what was asked.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // False when the scheme is not allowed or the system could not open it.
    virtual bool openUrl(const QUrl &url, const QStringList &allowedSchemes);
    // As openUrl, for an address that only an installed application takes (a magnet link and the
    // torrent client): false also when the system has no application for it. On Linux the
    // desktop's opener (xdg-open) is run and its exit status read; the desktop services only tell
    // whether the opener started, so a link with no handler looked opened.
    virtual QCoro::Task<bool> openWithHandler(QUrl url, QStringList allowedSchemes);

    // How long the opener may take before it counts as having found its application: an opener
    // that runs the application in the foreground ends only when the application does.
    static constexpr std::chrono::milliseconds kHandlerSearchTime {10000};
};

} // namespace zyn
