#pragma once

// What the benchmarks share: the environment of their child processes, medians, and the stand-in
// service started as a process of its own (so its work is not counted as the client's).

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <algorithm>

#include <signal.h>
#include <sys/prctl.h>

namespace zyn::bench {

// Headless, software-rendered, without the keyring: the same for the reference and for ZYN.
inline QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("ZYN_KEYRING"), QStringLiteral("0"));
    return env;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Starts build/bin/zyn-demo-service with its certificates in `certDir` and waits until it has
// written the client configuration `configFile`. False when it did not come up in 30 s.
inline bool startStandIn(
    QProcess &service, const QString &certDir, const QString &configFile, const QStringList &extraArguments = {})
{
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A benchmark that crashes or is killed takes the stand-in with it.
    service.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    service.setStandardOutputFile(QProcess::nullDevice());
    service.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/zyn-demo-service"),
        QStringList {QStringLiteral("--cert-dir"), certDir, QStringLiteral("--config-out"), configFile}
            + extraArguments);
    for (int i = 0; i < 300 && !QFile::exists(configFile); ++i)
        QThread::msleep(100);
    return QFile::exists(configFile);
}

} // namespace zyn::bench
