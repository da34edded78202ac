#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace zyn::update {

inline constexpr char kRunLockFile[] = "zyn.run.lock";

// A lock on "<base folder>/zyn.run.lock" that the operating system drops when the process ends,
// also when it crashes, so it is a reliable "the application has exited" signal. Every running
// application holds it shared; the update helper takes it exclusively, which succeeds only once
// every instance has gone. The lock file itself stays; only the lock on it matters.
class RunLock
{
public:
    enum class Mode
    {
        Shared,
        Exclusive
    };

    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    ~RunLock();

    // Tries until `timeout` has passed (zero: one attempt). Null, with `error`, when not acquired.
    [[nodiscard]] static std::unique_ptr<RunLock> acquire(
        const QString &baseDir, Mode mode, std::chrono::milliseconds timeout, QString *error = nullptr);
    // The same on any lock file. `busy` (when given) tells a lock held by another process apart
    // from a file that cannot be locked at all.
    [[nodiscard]] static std::unique_ptr<RunLock> acquireFile(const QString &filePath, Mode mode,
        std::chrono::milliseconds timeout, QString *error = nullptr, bool *busy = nullptr);
    [[nodiscard]] static QString lockFilePath(const QString &baseDir);

private:
    explicit RunLock(qintptr handle);
    qintptr m_handle;
};

// For the application's start: holds the shared lock in the root folder until the process ends.
// Waits a few seconds when an update helper is replacing the installation right now. Returns false
// (with `error`) when the lock cannot be taken; the application can run without it.
bool holdApplicationRunLock(const QString &rootDir, QString *error = nullptr);

} // namespace zyn::update
