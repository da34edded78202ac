/*
 * Narrows files and folders to their owner's access through Unix mode bits; on other systems
 * restrictOne() changes nothing and reports 0. The public functions rest on it and turn its three
 * results into a bool or a count of changes. The creating functions pass the narrow mode with the
 * creation call itself, so a new entry has no moment of wider access.
 */
#include "data/owner_only.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zyn::ownerOnly {

namespace {

#ifdef Q_OS_UNIX
// 1: changed, 0: already right or nothing there, -1: could not be changed.
int restrictOne(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // lstat looks at a link itself, not its target. An entry that cannot be looked up counts as
    // nothing there.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    const mode_t current = st.st_mode & 07777;
    mode_t wanted = 0;
    // A file of 0755 becomes 0700, one of 0644 becomes 0600.
    if (S_ISDIR(st.st_mode))
        wanted = 0700;
    else if (S_ISREG(st.st_mode))
        wanted = (current & 0111) ? 0700 : 0600;
    else
        wanted = current & 0700; // a socket or a pipe: the owner's bits alone
    if (current == wanted)
        return 0;
    return ::chmod(name.constData(), wanted) == 0 ? 1 : -1;
}
#else
int restrictOne(const QString &)
{
    return 0; // the per-user profile folder already keeps other users out
}
#endif

} // namespace

bool makeFolder(const QString &dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    // The missing part of the path, outermost first.
    QStringList missing;
    // With only /a present, /a/b/c gives the list /a/b, /a/b/c. The break ends the walk at a root,
    // which is its own parent.
    for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    // A failed mkdir is accepted when the folder is there by now, as when another process made it
    // first.
    for (const QString &folder : std::as_const(missing))
        if (!QDir().mkdir(folder, kFolder) && !QFileInfo(folder).isDir())
            return false;
    if (!QFileInfo(clean).isDir())
        return false;
    return restrictOne(clean) >= 0;
}

bool createFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // O_EXCL makes the check and the creation one step, so an existing file is not opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
#else
    QFile file(path);
    return file.exists() || file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
}

bool restrict(const QString &path)
{
    return restrictOne(path) >= 0;
}

int restrictTree(const QString &root)
{
    int changed = 0;
    if (restrictOne(root) > 0)
        ++changed;
    // The iterator does not yield the root, hence the separate call above.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (restrictOne(it.next()) > 0)
            ++changed;
    return changed;
}

} // namespace zyn::ownerOnly
