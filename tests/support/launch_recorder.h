#pragma once

// What reaches the desktop's URL launcher from this process, whoever calls it (the browser engine
// hands the addresses it does not load itself to QDesktopServices, which runs xdg-open or
// xdg-email): stand-ins of both, first on PATH, append each address they are given to a log.
// Installed before anything opens an address, as the launcher looks for its program once.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class LaunchRecorder
{
public:
    LaunchRecorder()
    {
        const QString log = m_dir.filePath(QStringLiteral("launched.log"));
        for (const char *name : {"xdg-open", "xdg-email"}) {
            QFile script(m_dir.filePath(QString::fromLatin1(name)));
            if (!script.open(QIODevice::WriteOnly))
                qFatal("LaunchRecorder: cannot write %s", name);
            script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.toUtf8() + "'\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toUtf8() + ':' + qgetenv("PATH"));
        m_log = log;
    }

    // Every address launched so far, in the order the stand-ins wrote them.
    [[nodiscard]] QStringList lines() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Forgets what was launched so far.
    void clear() const { QFile::remove(m_log); }

    // Launches an address of the test's own and waits until it is written: whatever was launched
    // before it has been written by then. False when it never arrives (no stand-in reached).
    bool drain(const QString &tag)
    {
        const QString address = QStringLiteral("https://127.0.0.1:9/zyn-drain/") + tag;
        if (!QDesktopServices::openUrl(QUrl(address)))
            return false;
        return QTest::qWaitFor([&] { return lines().contains(address); }, 10000);
    }

    // What was launched apart from the drains.
    [[nodiscard]] QStringList launchedByOthers() const
    {
        QStringList out;
        for (const QString &line : lines())
            if (!line.startsWith(u"https://127.0.0.1:9/zyn-drain/"))
                out.append(line);
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
};
