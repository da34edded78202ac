/*
 * Decides from the executable's folder alone, by system prefix first and marker file second,
 * whether a package manager owns this copy.
 */
#include "update/install_kind.h"

#include <QDir>
#include <QFileInfo>

namespace zyn::update {

bool isPackageManaged(const QString &executableDir)
{
    if (executableDir.isEmpty())
        return false;
    const QFileInfo dir(executableDir);
    QString real = dir.canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(dir.absoluteFilePath());
    for (const char *prefix : {"/usr", "/opt"}) {
        const QString p = QLatin1String(prefix);
        // The added slash keeps "/optional" from matching "/opt".
        if (real == p || real.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return QFileInfo(QDir(real).filePath(QLatin1String(kInstalledMarker))).isFile();
}

} // namespace zyn::update
