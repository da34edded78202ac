// A download's end as a desktop notification, in the real application over the real download
// manager and the stand-in service (real HTTPS), with a stand-in notification server on the private
// session bus dbus-run-session gives this test: a finished download with its actions, a failed one
// with its error, a server that draws no actions, the actions reaching the file revealer and the
// downloads screen, what is not told, and a desktop without a server.
#include "app_fixture.h"
#include "notification_server.h"

#include "data/downloads/download_alerts.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/desktop_notifier.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"

#include <QFile>
#include <QSignalSpy>

#include <algorithm>

using namespace zyn;

namespace {

class AnsweringDialog : public SaveDialog
{
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

class RecordingRevealer : public FileRevealer
{
public:
    QStringList revealed;
    QCoro::Task<> reveal(QString path) override
    {
        revealed.append(path);
        co_return;
    }
};

QtMessageHandler g_previousHandler = nullptr;
QStringList g_log;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

const QStringList kBothActions {
    QStringLiteral("watch"), QStringLiteral("Смотреть"), QStringLiteral("reveal"), QStringLiteral("Показать в папке")};

// Built before the application that uses them, and gone after it.
struct AlertsEdges
{
    AnsweringDialog dialog;
    RecordingRevealer revealer;
    NotificationServerStandIn server;
    DesktopNotifier desktopNotifier; // the real one, to the server on the test's bus
};

struct AlertsApp : AlertsEdges, AppFixture
{
    AlertsApp()
        : AppFixture({.edges = {.saveDialog = &dialog, .revealer = &revealer, .notifier = &desktopNotifier}})
    { }

    [[nodiscard]] QString file(const QString &name) const { return home().filePath(name); }
    [[nodiscard]] MovieDownloadManager *downloads() const { return app->downloads(); }

    // A download of `bytes` from the stand-in's downloads host into ~/Загрузки/`name`.
    std::optional<DownloadEntry> start(const QString &title, const QString &name, int bytes = 64 * 1024)
    {
        dialog.answer = file(QStringLiteral("Загрузки/") + name);
        MovieDownloadManager::StartRequest r;
        r.movieId = QStringLiteral("1001");
        r.movieTitle = title;
        r.voice = name;
        r.url = QString::fromStdString(demo.service->hosts().base(demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(bytes);
        return zyn::waitFor(downloads()->startWithSaveDialog(r));
    }
    [[nodiscard]] bool ends(const DownloadEntry &entry, DownloadStatus status) const
    {
        return QTest::qWaitFor(
            [&] {
                const auto now = downloads()->findById(entry.id);
                return now && now->status == status;
            },
            30000);
    }
    // A notification of the test's own, posted through the application's notifier: once the
    // server has it, it has everything the application posted before.
    [[nodiscard]] bool settled()
    {
        const QString mark = QStringLiteral("Отметка %1").arg(++m_marks);
        composition->notifier()->post({.summary = mark});
        return QTest::qWaitFor(
            [&] {
                return std::any_of(server.calls.cbegin(), server.calls.cend(),
                    [&](const NotificationServerStandIn::Call &call) { return call.summary == mark; });
            },
            10000);
    }
    // The summaries the server got, the test's own marks left out.
    [[nodiscard]] QStringList summaries() const
    {
        QStringList out;
        for (const auto &call : std::as_const(server.calls))
            if (!call.summary.startsWith(u"Отметка "))
                out << call.summary;
        return out;
    }

private:
    int m_marks = 0;
};

} // namespace

class TestDownloadAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    }

    // One notification per end: a finished download with its title, its file and both actions
    // (none where the server draws none); a failed one with its title and its error.
    void anEndIsNotified_data()
    {
        QTest::addColumn<bool>("serverActions");
        QTest::addColumn<int>("status"); // the downloads host's answer; 0: the file
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("category");
        const QString done = QStringLiteral("Загрузка завершена · Прибытие_Дубляж.mp4");
        QTest::newRow("finished") << true << 0 << done << kBothActions << "transfer.complete";
        QTest::newRow("finished, a server without actions")
            << false << 0 << done << QStringList() << "transfer.complete";
        QTest::newRow("failed") << true << 404
                                << QStringLiteral("Загрузка не удалась: Файл не найден на сервере (ошибка 404)")
                                << QStringList() << "transfer.error";
        QTest::newRow("failed, the server's fault")
            << true << 503 << QStringLiteral("Загрузка не удалась: Сервер временно недоступен (ошибка 503)")
            << QStringList() << "transfer.error";
    }
    void anEndIsNotified()
    {
        QFETCH(bool, serverActions);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QFETCH(QString, category);
        AlertsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.server.actions = serverActions;
        QString error;
        QVERIFY2(h.server.start(&error), qPrintable(error));
        if (status) {
            demo::FaultRule fault;
            fault.pathPrefix = "/files/blob";
            fault.host = "downloads";
            fault.status = status;
            h.demo.service->addFault(fault);
        }
        const auto entry = h.start(QStringLiteral("Прибытие"), QStringLiteral("Прибытие_Дубляж.mp4"));
        QVERIFY(entry);
        QVERIFY(h.ends(*entry, status ? DownloadStatus::failed : DownloadStatus::completed));
        QVERIFY(h.settled());
        QCOMPARE(h.summaries(), QStringList {QStringLiteral("Прибытие")});
        const NotificationServerStandIn::Call &call = h.server.calls.front();
        QCOMPARE(call.appName, QStringLiteral("ZYN"));
        QCOMPARE(call.body, body);
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value(QStringLiteral("category")).toString(), category);
    }

    // "Показать в папке" hands the file to the file revealer (while the file is there);
    // "Смотреть" asks for the entry to be watched and plays its file in the local player, or, with
    // the file gone, opens the downloads screen, once.
    void actionsReachTheRevealerAndTheScreen()
    {
        AlertsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.server.start());
        QVERIFY(h.run());
        const QString home = h.app->router()->currentPage().screen;
        QVERIFY(home != u"DownloadsScreen");
        QSignalSpy watch(h.composition->downloadAlerts(), &DownloadAlerts::watchRequested);
        const auto entry = h.start(QStringLiteral("Прибытие"), QStringLiteral("Прибытие_Дубляж.mp4"));
        QVERIFY(entry);
        QVERIFY(h.ends(*entry, DownloadStatus::completed));
        QTRY_COMPARE(h.server.calls.size(), 1);
        const uint id = h.server.calls.front().id;
        QTRY_COMPARE(h.composition->notifier()->openCount(), 1);

        h.server.invoke(id, QStringLiteral("reveal"));
        QTRY_COMPARE(h.revealer.revealed, QStringList {entry->savePath});
        QVERIFY(watch.isEmpty());

        h.server.invoke(id, QStringLiteral("watch"), QStringLiteral("token-1"));
        QTRY_COMPARE(watch.size(), 1);
        QCOMPARE(watch.front(), QVariantList({entry->id, entry->savePath, QStringLiteral("token-1")}));
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("LocalPlayerScreen"));

        // With the file gone: nothing is shown in the file manager, and "Смотреть" opens the list,
        // which says so; pressed again while the list shows, no second one on top.
        QVERIFY(QFile::remove(entry->savePath));
        h.server.invoke(id, QStringLiteral("reveal"));
        h.server.invoke(id, QStringLiteral("watch"));
        QTRY_COMPARE(watch.size(), 2);
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("DownloadsScreen"));
        const int depth = h.app->router()->depth();
        h.server.invoke(id, QStringLiteral("watch"));
        QTRY_COMPARE(watch.size(), 3);
        QCOMPARE(h.app->router()->depth(), depth);
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("DownloadsScreen"));
        QCOMPARE(h.revealer.revealed.size(), 1);
    }

    // Only an end seen happening is told: not a cancelled download, not the ended ones the list
    // holds at the next start, also once the list changes.
    void onlyAnEndSeenIsTold()
    {
        AlertsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.server.start());
        demo::FaultRule slow;
        slow.pathPrefix = "/files/blob";
        slow.host = "downloads";
        slow.trickleBytesPerSecond = 64 * 1024;
        slow.times = 1;
        const auto done = h.start(QStringLiteral("Прибытие"), QStringLiteral("Прибытие.mp4"));
        QVERIFY(done);
        QVERIFY(h.ends(*done, DownloadStatus::completed));
        demo::FaultRule failing;
        failing.pathPrefix = "/files/blob";
        failing.host = "downloads";
        failing.status = 500;
        failing.times = 1;
        h.demo.service->addFault(failing);
        const auto failed = h.start(QStringLiteral("Дюна"), QStringLiteral("Дюна.mp4"));
        QVERIFY(failed);
        QVERIFY(h.ends(*failed, DownloadStatus::failed));
        h.demo.service->addFault(slow);
        const auto cancelled = h.start(QStringLiteral("Солярис"), QStringLiteral("Солярис.mp4"), 8 * 1024 * 1024);
        QVERIFY(cancelled);
        QTRY_VERIFY(h.downloads()->findById(cancelled->id)->bytesReceived > 0);
        zyn::waitFor(h.downloads()->cancel(cancelled->id));
        QVERIFY(h.ends(*cancelled, DownloadStatus::canceled));
        QVERIFY(h.settled());
        QCOMPARE(h.summaries(), QStringList({QStringLiteral("Прибытие"), QStringLiteral("Дюна")}));

        h.restart();
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QCOMPARE(h.downloads()->entries().size(), 3);
        // A new download changes the list: of all its entries, only the one that ends now is told.
        const auto next = h.start(QStringLiteral("Сталкер"), QStringLiteral("Сталкер.mp4"));
        QVERIFY(next);
        QVERIFY(h.ends(*next, DownloadStatus::completed));
        QVERIFY(h.settled());
        QCOMPARE(h.summaries(),
            QStringList({QStringLiteral("Прибытие"), QStringLiteral("Дюна"), QStringLiteral("Сталкер")}));
    }

    // No server on the bus: the downloads end as ever, nothing is shown, one line in the log.
    void noServerNothingShownOneLine()
    {
        AlertsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        g_log.clear();
        g_previousHandler = qInstallMessageHandler(captureLog);
        QSignalSpy serverChanged(h.composition->notifier(), &DesktopNotifier::serverChanged);
        const auto first = h.start(QStringLiteral("Прибытие"), QStringLiteral("Прибытие.mp4"));
        QVERIFY(first);
        QVERIFY(h.ends(*first, DownloadStatus::completed));
        QTRY_COMPARE(h.composition->notifier()->server(), DesktopNotifier::Server::Absent);
        demo::FaultRule failing;
        failing.pathPrefix = "/files/blob";
        failing.host = "downloads";
        failing.status = 404;
        h.demo.service->addFault(failing);
        const auto second = h.start(QStringLiteral("Дюна"), QStringLiteral("Дюна.mp4"));
        QVERIFY(second);
        QVERIFY(h.ends(*second, DownloadStatus::failed));
        // Asked again for the second: being asked, then absent once more.
        QTRY_COMPARE(serverChanged.size(), 3);
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(h.composition->notifier()->server(), DesktopNotifier::Server::Absent);
        QCOMPARE(g_log.filter(QStringLiteral("DesktopNotifier: ")).size(), 1);
        QVERIFY(g_log.filter(QStringLiteral("DesktopNotifier: ")).front().contains(u"no notification server answers"));
        QCOMPARE(h.composition->notifier()->openCount(), 0);
        QVERIFY(QFile::exists(first->savePath));

        // A server that comes later shows the next end, not the ones before it.
        QVERIFY(h.server.start());
        h.demo.service->clearFaults();
        const auto third = h.start(QStringLiteral("Солярис"), QStringLiteral("Солярис.mp4"));
        QVERIFY(third);
        QVERIFY(h.ends(*third, DownloadStatus::completed));
        QVERIFY(h.settled());
        QCOMPARE(h.summaries(), QStringList {QStringLiteral("Солярис")});
    }
};

QTEST_MAIN(TestDownloadAlerts)
#include "test_download_alerts.moc"
