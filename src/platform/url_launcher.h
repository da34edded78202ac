#pragma once

#include <QStringList>
#include <QUrl>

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
};

} // namespace zyn
