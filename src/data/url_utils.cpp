/*
 * Restores a missing second slash after "http:" or "https:"; other text is only trimmed.
 */
#include "data/url_utils.h"

namespace zyn {

QString normalizeHttpUrl(const QString &text)
{
    const QString t = text.trimmed();
    // Cuts seven characters, so "https:/host" leaves "host".
    if (t.startsWith(u"https:/") && !t.startsWith(u"https://"))
        return QStringLiteral("https://") + t.mid(7);
    if (t.startsWith(u"http:/") && !t.startsWith(u"http://"))
        return QStringLiteral("http://") + t.mid(6);
    return t;
}

} // namespace zyn
