/*
 * Takes a shared or exclusive lock on a file, with one implementation for Windows and one for
 * other systems behind the same three helpers. acquireFile opens the file, repeats tryLock until
 * it succeeds, fails or runs out of time, and hands the open handle to a RunLock that closes it
 * when destroyed. The lock lives exactly as long as that handle, so each path that gives up has to
 * close it. holdApplicationRunLock keeps one such lock in a static for the rest of the process.
 */
#include "update/run_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zyn::update {

namespace {

constexpr std::chrono::milliseconds kRetryInterval {50};
constexpr std::chrono::seconds kApplicationWait {10};

// Busy means another holder is in the way and a later try may succeed; Failed is an error that
// waiting does not cure, so acquireFile stops at once.
enum class Attempt
{
    Locked,
    Busy,
    Failed
};

#ifdef Q_OS_WIN

// All sharing modes are granted so that other processes can open the file as well; exclusion comes
// from the lock alone, not from opening.
qintptr openLockFile(const QString &path, QString *error)
{
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = QStringLiteral("cannot open %1 (error %2)").arg(path).arg(GetLastError());
        return -1;
    }
    return reinterpret_cast<qintptr>(h);
}

Attempt tryLock(qintptr handle, RunLock::Mode mode, QString *error)
{
    OVERLAPPED ov {};
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == RunLock::Mode::Exclusive)
        flags |= LOCKFILE_EXCLUSIVE_LOCK;
    // Locks one byte at offset 0, taken from the zeroed OVERLAPPED. Processes exclude each other
    // only if they lock the same byte.
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, 1, 0, &ov))
        return Attempt::Locked;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return Attempt::Busy;
    if (error)
        *error = QStringLiteral("cannot lock (error %1)").arg(code);
    return Attempt::Failed;
}

void closeLockFile(qintptr handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle)); // also drops the lock
}

#else

qintptr openLockFile(const QString &path, QString *error)
{
    // Close-on-exec: a process started by the application must not keep its lock alive.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && error)
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

Attempt tryLock(qintptr handle, RunLock::Mode mode, QString *error)
{
    const int op = (mode == RunLock::Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(int(handle), op) == 0)
            return Attempt::Locked;
        // A signal interrupted the call, which says nothing about the lock, so it is tried again
        // at once.
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return Attempt::Busy;
        if (error)
            *error = QStringLiteral("cannot lock: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return Attempt::Failed;
    }
}

void closeLockFile(qintptr handle)
{
    ::close(int(handle)); // also drops the lock
}

#endif

} // namespace

RunLock::RunLock(qintptr handle)
    : m_handle(handle)
{ }

RunLock::~RunLock()
{
    closeLockFile(m_handle);
}

QString RunLock::lockFilePath(const QString &baseDir)
{
    return QDir(baseDir).filePath(QString::fromLatin1(kRunLockFile));
}

std::unique_ptr<RunLock> RunLock::acquire(
    const QString &baseDir, Mode mode, std::chrono::milliseconds timeout, QString *error)
{
    return acquireFile(lockFilePath(baseDir), mode, timeout, error);
}

std::unique_ptr<RunLock> RunLock::acquireFile(
    const QString &filePath, Mode mode, std::chrono::milliseconds timeout, QString *error, bool *busy)
{
    if (busy)
        *busy = false;
    const qintptr handle = openLockFile(filePath, error);
    if (handle < 0)
        return nullptr;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        switch (tryLock(handle, mode, error)) {
        case Attempt::Locked:
            // From here the RunLock owns the handle. The constructor is private, so make_unique
            // cannot be used.
            return std::unique_ptr<RunLock>(new RunLock(handle));
        case Attempt::Failed:
            closeLockFile(handle);
            return nullptr;
        case Attempt::Busy:
            break;
        }
        // Tested after the attempt, so a zero timeout still gets one. With 120 ms the tries come
        // at about 0, 50, 100 and 150 ms, and the last one gives up.
        if (clock.elapsed() >= timeout.count()) {
            closeLockFile(handle);
            if (busy)
                *busy = true;
            if (error)
                *error = QStringLiteral("the lock is held by another process");
            return nullptr;
        }
        QThread::msleep(static_cast<unsigned long>(kRetryInterval.count()));
    }
}

bool holdApplicationRunLock(const QString &rootDir, QString *error)
{
    static std::unique_ptr<RunLock> held;
    if (held)
        return true;
    // A failed attempt leaves the static null, so a later call tries again; after a success
    // further calls return true without locking twice.
    held = RunLock::acquire(rootDir, RunLock::Mode::Shared, kApplicationWait, error);
    return held != nullptr;
}

} // namespace zyn::update
