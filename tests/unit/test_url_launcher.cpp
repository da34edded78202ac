// The URL launcher's "is there an application for it?" with a real opener: a stand-in xdg-open
// first on PATH that records what it was asked and answers with the exit status xdg-open gives
// (0 opened, 3 no method available, 4 the action failed), or runs on as a foreground handler does.
#include "platform/url_launcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <optional>

using namespace zyn;

namespace {

// Runs `task` to its end in the event loop.
std::optional<bool> await(QCoro::Task<bool> task, int timeoutMs)
{
    std::optional<bool> result;
    auto wrapper = [](QCoro::Task<bool> t, std::optional<bool> *out) -> QCoro::Task<> { *out = co_await t; };
    auto running = wrapper(std::move(task), &result);
    static_cast<void>(QTest::qWaitFor([&result] { return result.has_value(); }, timeoutMs));
    return result;
}

} // namespace

class TestUrlLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theOpenersExitStatusTells_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a handler opened it") << "exit 0" << true;
        QTest::newRow("no method available") << "echo 'xdg-open: no method available' >&2; exit 3" << false;
        QTest::newRow("the handler failed") << "exit 4" << false;
    }
    void theOpenersExitStatusTells()
    {
        QFETCH(QString, body);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString asked = bin.filePath(QStringLiteral("asked"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n").arg(asked, body).toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);

        UrlLauncher launcher;
        const QString link = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Film");
        const std::optional<bool> result
            = await(launcher.openWithHandler(QUrl(link), {QStringLiteral("magnet"), QStringLiteral("http")}), 20000);
        // Not allowed: the opener is never run.
        const std::optional<bool> refused = await(
            launcher.openWithHandler(QUrl(QStringLiteral("file:///etc/passwd")), {QStringLiteral("magnet")}), 20000);
        qputenv("PATH", path);

        QCOMPARE(result, std::optional<bool>(opened));
        QCOMPARE(refused, std::optional<bool>(false));
        QFile record(asked);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(record.readAll()).trimmed(), link);
    }
};

QTEST_GUILESS_MAIN(TestUrlLauncher)
#include "test_url_launcher.moc"
