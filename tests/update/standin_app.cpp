// A stand-in for "zyn.exe" (and, in some tests, for the update helper).
//   standin --hold-lock BASE   holds the application's run lock in BASE like a running application,
//                              prints "locked", and exits when a line arrives on stdin.
//   standin [args...]          appends one JSON line (exe, cwd, args, pid, and the stamp beside it)
//                              to $ZYN_STANDIN_MARKER. With $ZYN_STANDIN_LOCK_BASE it then runs
//                              like the application: holds the run lock there for
//                              $ZYN_STANDIN_RUN_MS (default 3000) ms, unless a file "exit-at-once"
//                              lies beside it (a new version that dies at once).
#include "update/run_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == u"--hold-lock") {
        QString error;
        const auto lock = zyn::update::RunLock::acquire(
            args.at(2), zyn::update::RunLock::Mode::Shared, std::chrono::seconds(5), &error);
        if (!lock) {
            std::fprintf(stderr, "standin: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    const QString here = QCoreApplication::applicationDirPath();
    QFile stampFile(QDir(here).filePath(QStringLiteral(".zyn_pkg_stamp")));
    const QString stamp = stampFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(stampFile.readAll()) : QString();
    QFile marker(qEnvironmentVariable("ZYN_STANDIN_MARKER"));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    const QJsonObject record {{QStringLiteral("exe"), QCoreApplication::applicationFilePath()},
        {QStringLiteral("cwd"), QDir::currentPath()}, {QStringLiteral("args"), QJsonArray::fromStringList(args.mid(1))},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()}, {QStringLiteral("stamp"), stamp}};
    marker.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    marker.close();
    const QString lockBase = qEnvironmentVariable("ZYN_STANDIN_LOCK_BASE");
    if (lockBase.isEmpty() || QFile::exists(QDir(here).filePath(QStringLiteral("exit-at-once"))))
        return 0;
    const auto lock = zyn::update::RunLock::acquire(
        lockBase, zyn::update::RunLock::Mode::Shared, std::chrono::seconds(10), nullptr);
    if (!lock)
        return 1;
    bool ok = false;
    const int runMs = qEnvironmentVariableIntValue("ZYN_STANDIN_RUN_MS", &ok);
    QThread::msleep(ok ? runMs : 3000);
    return 0;
}
