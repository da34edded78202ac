/*
 * Checks the address against the caller's schemes before the desktop sees it; both that check and
 * the desktop can make it fail. The log lines leave out a user name or password.
 */
#include "platform/url_launcher.h"

#include "core/logging.h"

#include <QDesktopServices>

namespace zyn {

bool UrlLauncher::openUrl(const QUrl &url, const QStringList &allowedSchemes)
{
    if (!url.isValid() || !allowedSchemes.contains(url.scheme(), Qt::CaseInsensitive)) {
        qCWarning(lcPlatform).noquote() << "UrlLauncher: refused " + url.toDisplayString(QUrl::RemoveUserInfo);
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcPlatform).noquote() << "UrlLauncher: could not open " + url.toDisplayString(QUrl::RemoveUserInfo);
        return false;
    }
    return true;
}

} // namespace zyn
