// The transfer controls as the user meets them, in the real root view over the real download
// manager, its list file and the stand-in service: a card's pause, resume, retry and "Начать
// сейчас", its time left, the unknown-size line and bar, "Очистить завершённые", the drawer's count
// of active downloads, the download settings, and the question before quitting while downloads run
// (answered here as the platform edge it is, and through the application's own dialog).
#include "app_fixture.h"

#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "navigation/destination.h"
#include "platform/quit_confirmation.h"
#include "platform/save_dialog.h"
#include "ui/components/quit_guard.h"
#include "ui/screens/downloads/downloads_view_model.h"

#include "test_files.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace zyn;

namespace {

// Stands in for the save dialog: each ask gets the current `answer`, and the two arguments are
// ignored. While `answer` is unset it gives an empty optional.
class AnsweringDialog : public SaveDialog
{
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        // Hands out a copy, so the answer stays set for the next ask.
        co_return std::optional<QString>(answer);
    }
};

// The test's answer to the question before quitting, and what the question said.
class AnsweringQuit : public QuitConfirmation
{
public:
    // False keeps the application open, so a test that expects a quit has to set this before
    // closing the window.
    bool answer = false;
    // One text per question, in order; its size is how the tests count the questions asked.
    QStringList asked;
    QCoro::Task<bool> confirmQuit(QString text) override
    {
        asked.append(text);
        co_return answer;
    }
};

QByteArray blob(qint64 size)
{
    QByteArray s(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        s[i] = char(demo::blobByte(quint64(i)));
    return s;
}

// A digest of 32 bytes whatever the input, so files of several megabytes are compared through
// short values.
QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// An entry that no manager knows, for the table tests: `create` gives it its identity and
// `copyWith` sets the state under test. A total of 0 stands for an unknown size, and a speed of 0
// for no speed measured yet.
DownloadEntry entry(DownloadStatus status, qint64 received, qint64 total, double speed = 0)
{
    return DownloadEntry::create(QStringLiteral("1"), QStringLiteral("Фильм"), std::nullopt, QStringLiteral("Дубляж"),
        std::nullopt, std::nullopt, QStringLiteral("https://dl.test/a.mp4"), QStringLiteral("/tmp/a.mp4"), std::nullopt,
        std::nullopt)
        .copyWith({.status = status, .bytesReceived = received, .totalBytes = total, .speedBps = speed});
}

// A base of its own because the fixture is given pointers to these members. Bases are built in the
// order they are listed and destroyed in reverse, so with Edges before AppFixture both edges exist
// before the application does and outlive it.
struct Edges
{
    AnsweringDialog dialog;
    AnsweringQuit quit;
};

// The composition over a private root folder, with the save dialog answered here and, unless
// `ownQuitDialog`, the question before quitting too.
struct CardsApp : Edges, AppFixture
{
    // `makeList` gets the fixture so that the list can name paths in its home and addresses of its
    // running service; its text becomes the list file before the application is built. It is
    // captured by value because the reference may be to a temporary. With `ownQuitDialog` the edge
    // is null, which leaves the question to the application's own dialog.
    explicit CardsApp(const std::function<QString(AppFixture &)> &makeList = {}, bool ownQuitDialog = false)
        : AppFixture({.edges = {.saveDialog = &dialog, .quitConfirmation = ownQuitDialog ? nullptr : &quit},
            .beforeBuild = [makeList](AppFixture &f) {
                // Calling an empty std::function throws, so without a list no file is written.
                if (makeList)
                    writeFile(f.home().filePath(QStringLiteral("root/downloads.json")), makeList(f).toUtf8());
            }})
    { }

    [[nodiscard]] QString file(const QString &name) const { return home().filePath(name); }
    // The size in the query sets the length of the body, so the same number passed to `blob` gives
    // the content to compare with.
    [[nodiscard]] QString blobUrl(qint64 size) const
    {
        return QString::fromStdString(demo.service->hosts().base(demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(size);
    }
    // Narrows a rule to the blob path on the downloads host, replacing whatever the caller put in
    // those two fields. Add it before the request it is meant for. A rule with `times = 1` is used
    // up by one request, so a later resume or a second download is served normally.
    void fault(demo::FaultRule rule) const
    {
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        demo.service->addFault(std::move(rule));
    }
    // The path is set before the manager asks for it. The title doubles as the movie id, so
    // different titles make different entries. This returns once the download is on the list,
    // running or waiting; its end has to be waited for separately.
    std::optional<DownloadEntry> start(const QString &title, qint64 size, const QString &fileName)
    {
        dialog.answer = file(fileName);
        MovieDownloadManager::StartRequest r;
        r.movieId = title;
        r.movieTitle = title;
        r.voice = QStringLiteral("Дубляж");
        r.url = blobUrl(size);
        return zyn::waitFor(app->downloads()->startWithSaveDialog(r));
    }
    QQuickWindow *openDownloads()
    {
        return AppFixture::open(QStringLiteral("/c"), QStringLiteral("downloadsScreen"), {1100, 760});
    }
    // Looks the card up afresh on each call and gives null while there is no screen or no visible
    // card of that title, so it can be polled until the card appears or goes.
    QQuickItem *card(const QString &title) const
    {
        if (QQuickItem *s = screen())
            for (QQuickItem *c : findAllNamed(s, QStringLiteral("downloadCard")))
                if (c->isVisible() && c->property("title").toString() == title)
                    return c;
        return nullptr;
    }
    // Gives an empty string for a null card, a missing item and a hidden one alike, so a text left
    // in a hidden label is not taken for something the user sees.
    static QString textIn(QQuickItem *card, const char *name)
    {
        QQuickItem *item = card ? findNamed(card, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    // An item's visibility includes that of its parents, so a control inside a hidden row counts
    // as not shown.
    static bool shown(QQuickItem *card, const char *name)
    {
        QQuickItem *item = card ? findNamed(card, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible();
    }
    // The card's controls on show, in order.
    static QStringList controls(QQuickItem *card)
    {
        QStringList out;
        // The result follows the order of this array, not the positions on the card, so expected
        // lists have to be written in this order too.
        for (const char *name :
            {"startNowButton", "pauseButton", "resumeButton", "retryButton", "cancelButton", "deleteButton"})
            if (shown(card, name))
                out << QString::fromLatin1(name);
        return out;
    }
    // A control of the question on show (the screen under it has controls of the same names).
    [[nodiscard]] QQuickItem *inQuestion(const QString &name) const
    {
        // Climbs from the question's title and searches under each ancestor in turn, so the
        // nearest match wins. The dialog's own `cancelButton` is found before the climb reaches an
        // ancestor that also holds the download card's. Without a question on show the loop does
        // not run and the result is null.
        for (QQuickItem *up = named(QStringLiteral("confirmTitle")); up; up = up->parentItem())
            if (QQuickItem *found = findNamed(up, name))
                return found;
        return nullptr;
    }
    [[nodiscard]] DownloadStatus statusOf(const QString &id) const
    {
        const auto e = app->downloads()->findById(id);
        // An entry that is not on the list reads as failed, so waiting for any other status cannot
        // succeed on a missing one.
        return e ? e->status : DownloadStatus::failed;
    }
};

// One element of the list file as the manager reads it at start; the caller puts the square
// brackets of the array around it.
QString entryJson(const QString &title, const QString &status, const QString &url, const QString &savePath,
    qint64 received, qint64 total, const QString &error = {})
{
    nlohmann::ordered_json j;
    // The id joins the title, the voice and two empty parts: "Дюна" gives "Дюна|Дубляж||".
    j["id"] = (title + QStringLiteral("|Дубляж||")).toStdString();
    j["movieId"] = title.toStdString();
    j["movieTitle"] = title.toStdString();
    j["voice"] = "Дубляж";
    j["url"] = url.toStdString();
    j["savePath"] = savePath.toStdString();
    j["status"] = status.toStdString();
    j["bytesReceived"] = received;
    j["totalBytes"] = total;
    // An empty error is written as null, not as an empty string.
    j["error"] = error.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(error.toStdString());
    return QString::fromStdString(j.dump());
}

} // namespace

// The table tests at the top call the view model and the list model directly, with no application.
// Each test after them builds a CardsApp of its own and drives it through the window.
class TestDownloadCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A test closes the application's window; the test run goes on.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    // --- The texts and what each state offers ---

    void statusLineOfTheNewStates_data()
    {
        QTest::addColumn<DownloadEntry>("entry");
        QTest::addColumn<QString>("line");
        QTest::newRow("waiting its turn") << entry(DownloadStatus::queued, 0, 0) << "В очереди";
        // 1536 / 1024 = 1.5 and 3072 / 1024 = 3.0. With nothing received and no total, as in the
        // row above, the byte part is left out altogether.
        QTest::newRow("waiting, part of it here")
            << entry(DownloadStatus::queued, 1536, 3072) << "В очереди · 1.5 KB / 3.0 KB";
        // The entry still carries a speed of 999, which must not show while it is paused.
        QTest::newRow("paused") << entry(DownloadStatus::paused, 1536, 3072, 999) << "Приостановлено · 1.5 KB / 3.0 KB";
        QTest::newRow("paused, size unknown") << entry(DownloadStatus::paused, 2048, 0) << "Приостановлено · 2.0 KB";
        // 1572864 bytes are 1.5 MB and 524288 bytes a second are 512.0 KB/с. With a total of 0
        // there is neither a " / total" nor a percentage.
        QTest::newRow("size unknown while downloading")
            << entry(DownloadStatus::downloading, 1572864, 0, 524288) << "Загрузка… · 1.5 MB · 512.0 KB/с";
    }
    void statusLineOfTheNewStates()
    {
        // From here on the local `entry` hides the helper function of the same name.
        QFETCH(DownloadEntry, entry);
        QFETCH(QString, line);
        QCOMPARE(DownloadsViewModel::statusLine(entry), line);
    }

    void timeLeft_data()
    {
        QTest::addColumn<DownloadEntry>("entry");
        QTest::addColumn<QString>("text");
        const qint64 mb = 1024 * 1024;
        QTest::newRow("seconds, rounded up") << entry(DownloadStatus::downloading, 0, 1000, 100.0) << "осталось 10 с";
        // One byte left at 100 bytes a second is 0.01 s, which rounds up to 1 and never shows as
        // 0.
        QTest::newRow("under a second") << entry(DownloadStatus::downloading, 999, 1000, 100.0) << "осталось 1 с";
        // From a minute up the text counts in minutes, rounded up as well: 61 / 60 gives 2.
        QTest::newRow("61 s reads as 2 min") << entry(DownloadStatus::downloading, 0, 61, 1.0) << "осталось 2 мин";
        // 3599 s round up to 60 minutes, which has to turn into "1 ч" and not read "60 мин".
        QTest::newRow("59 min 59 s reads as an hour")
            << entry(DownloadStatus::downloading, 0, 3599, 1.0) << "осталось 1 ч";
        QTest::newRow("59 min") << entry(DownloadStatus::downloading, 0, 59 * 60, 1.0) << "осталось 59 мин";
        QTest::newRow("an hour and five minutes")
            << entry(DownloadStatus::downloading, 0, 65 * 60, 1.0) << "осталось 1 ч 5 мин";
        QTest::newRow("whole hours") << entry(DownloadStatus::downloading, 0, 2 * 3600, 1.0) << "осталось 2 ч";
        // 1000 MB are left at 1 MB a second: 1000 s, or 16.7 minutes, shown as 17.
        QTest::newRow("large file") << entry(DownloadStatus::downloading, 100 * mb, 1100 * mb, double(mb))
                                    << "осталось 17 мин";
        // From this row on there is nothing to tell: no speed to divide by, no total, no bytes
        // left, or an entry that is not downloading. The paused and waiting rows have a speed and
        // a total, so there it is the status alone that empties the text.
        QTest::newRow("no speed yet") << entry(DownloadStatus::downloading, 0, 1000, 0) << "";
        QTest::newRow("size unknown") << entry(DownloadStatus::downloading, 500, 0, 100.0) << "";
        QTest::newRow("all there") << entry(DownloadStatus::downloading, 1000, 1000, 100.0) << "";
        QTest::newRow("paused") << entry(DownloadStatus::paused, 0, 1000, 100.0) << "";
        QTest::newRow("waiting") << entry(DownloadStatus::queued, 0, 1000, 100.0) << "";
    }
    void timeLeft()
    {
        QFETCH(DownloadEntry, entry);
        QFETCH(QString, text);
        QCOMPARE(DownloadsViewModel::timeLeft(entry), text);
        // The row feeds the card, so it has to carry the same text as the function.
        QCOMPARE(DownloadListModel::rowFor(entry).timeLeft, text);
    }

    void controlsByState_data()
    {
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QStringList>("shown"); // besides "Открыть фильм" and "Показать в папке"
        QTest::newRow("downloading") << DownloadStatus::downloading << QStringList {"pause", "cancel"};
        QTest::newRow("waiting") << DownloadStatus::queued << QStringList {"startNow", "pause", "cancel"};
        QTest::newRow("paused") << DownloadStatus::paused << QStringList {"resume", "delete"};
        QTest::newRow("failed") << DownloadStatus::failed << QStringList {"retry", "delete"};
        QTest::newRow("cancelled") << DownloadStatus::canceled << QStringList {"retry", "delete"};
        QTest::newRow("completed") << DownloadStatus::completed << QStringList {"delete"};
    }
    void controlsByState()
    {
        QFETCH(DownloadStatus, status);
        QFETCH(QStringList, shown);
        const auto r = DownloadListModel::rowFor(entry(status, 10, 100));
        QStringList got;
        if (r.startable)
            got << QStringLiteral("startNow");
        if (r.pausable)
            got << QStringLiteral("pause");
        if (r.resumable)
            got << QStringLiteral("resume");
        if (r.retryable)
            got << QStringLiteral("retry");
        // Cancel and delete hang on the one `active` flag, so exactly one of them ends every list.
        // Only the downloading and the queued rows expect cancel.
        got << (r.active ? QStringLiteral("cancel") : QStringLiteral("delete"));
        QCOMPARE(got, shown);
    }

    // --- On the screen ---

    // A running download's card: the time left beside the status; "Пауза" holds it with its part,
    // "Продолжить" goes on, and it ends whole.
    void pauseAndResumeFromTheCard()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openDownloads());
        const qint64 size = 4 * 1024 * 1024;
        // 4 MB at 400 KB a second take about 10 s, enough to find the card, take the picture and
        // press pause in mid-transfer. The rule serves one request, so the resumed one runs at
        // full speed.
        h.fault({.trickleBytesPerSecond = 400 * 1024, .times = 1});
        const auto e = h.start(QStringLiteral("Прибытие"), size, QStringLiteral("Загрузки/Прибытие.mp4"));
        QVERIFY(e);
        QQuickItem *card = nullptr;
        // The inner parentheses hold an assignment: the lookup is repeated until the list has made
        // the card, and the pointer is kept for the steps below.
        QTRY_VERIFY((card = h.card(QStringLiteral("Прибытие"))));
        // The time left needs a measured speed, so it comes some time after the card. If it never
        // does, the failure prints the status line instead.
        QTRY_VERIFY2_WITH_TIMEOUT(CardsApp::textIn(card, "downloadTimeLeft").startsWith(QStringLiteral("осталось ")),
            qPrintable(CardsApp::textIn(card, "downloadStatus")), 20000);
        QCOMPARE(CardsApp::controls(card), (QStringList {"pauseButton", "cancelButton"}));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("download_card_running.png"));

        // Watched from before the click, so an end that comes at once is not missed.
        QSignalSpy ended(h.app->downloads(), &MovieDownloadManager::transferEnded);
        h.click(findNamed(card, QStringLiteral("pauseButton")));
        QTRY_VERIFY(CardsApp::textIn(card, "downloadStatus").startsWith(QStringLiteral("Приостановлено · ")));
        // The paused text alone does not show that the last bytes are on disk. The size of the
        // part is read only after the transfer has ended, because the card's text and the Range
        // header are both checked against it.
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 20000);
        const qint64 part = QFileInfo(e->partPath()).size();
        QVERIFY(part > 0 && part < size);
        QTRY_COMPARE(CardsApp::textIn(card, "downloadStatus"),
            QStringLiteral("Приостановлено · %1 / 4.0 MB").arg(DownloadsViewModel::fmtBytes(part)));
        QVERIFY(!CardsApp::shown(card, "downloadProgress"));
        QVERIFY(!CardsApp::shown(card, "downloadTimeLeft"));
        QCOMPARE(CardsApp::controls(card), (QStringList {"resumeButton", "deleteButton"}));
        QTest::mouseMove(h.window(), QPoint(h.window()->width() / 2, h.window()->height() - 10));
        h.screenshot(QStringLiteral("download_card_paused.png"));

        // Forgets the first request, so the search below sees only what resuming sent.
        h.demo.service->clearRequests();
        h.click(findNamed(card, QStringLiteral("resumeButton")));
        QTRY_VERIFY_WITH_TIMEOUT(CardsApp::textIn(card, "downloadStatus").startsWith(QStringLiteral("Готово")), 30000);
        // The digest of the whole file shows that the part and the rest were joined with no gap
        // and no overlap.
        QCOMPARE(sha(readFile(e->savePath)), sha(blob(size)));
        const auto reqs = h.demo.service->requests();
        // An open range from the first missing byte: a part of 1000000 bytes asks for
        // "bytes=1000000-".
        QVERIFY(std::any_of(reqs.begin(), reqs.end(),
            [&](const auto &r) { return r.header("Range") == "bytes=" + std::to_string(part) + "-"; }));
    }

    // A failed entry of the list file: "Повторить" fetches it to the same path.
    void retryFromTheCard()
    {
        const qint64 size = 700 * 1024;
        // Declared before the application because the list callback fills it in while `h` is being
        // constructed.
        QString target;
        CardsApp h([&](AppFixture &a) {
            target = a.home().filePath(QStringLiteral("Фильмы/Дюна.mp4"));
            // The first 100 KB of the real content, matching the received count in the entry
            // below. The digest at the end holds whether the retry goes on from this part or
            // starts over.
            writeFile(target + QStringLiteral(".part"), blob(size).left(100 * 1024));
            const QString url = QString::fromStdString(a.demo.service->hosts().base(demo::Role::Downloads))
                + QStringLiteral("/files/blob?size=%1").arg(size);
            return u'['
                + entryJson(QStringLiteral("Дюна"), QStringLiteral("failed"), url, target, 100 * 1024, size,
                    QStringLiteral("Соединение с сервером прервано"))
                + u']';
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openDownloads());
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = h.card(QStringLiteral("Дюна"))));
        // A failed entry is still failed after the start: it waits for the user and is not taken
        // up by itself.
        QCOMPARE(CardsApp::controls(card), (QStringList {"retryButton", "deleteButton"}));
        QCOMPARE(CardsApp::textIn(card, "downloadError"), QStringLiteral("Соединение с сервером прервано"));
        QVERIFY(settlePictures(h.screen()));
        h.click(findNamed(card, QStringLiteral("retryButton")));
        QTRY_VERIFY_WITH_TIMEOUT(CardsApp::textIn(card, "downloadStatus").startsWith(QStringLiteral("Готово")), 30000);
        QVERIFY(!CardsApp::shown(card, "downloadError"));
        QCOMPARE(sha(readFile(target)), sha(blob(size)));
    }

    // With a limit of one, a second download's card says "В очереди" and offers "Начать сейчас",
    // which starts it beside the first.
    void waitingCardStartsNow()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Set before the first start, so that the second download has to wait.
        h.preferences()->setMaxConcurrentDownloads(1);
        QVERIFY(h.openDownloads());
        const std::string gate = "cards-first";
        // The gate holds the first download's response until `openGate`, which keeps its slot
        // taken for as long as the test needs. With `times = 1` the second download's request is
        // not held.
        h.fault({.gate = gate, .times = 1});
        const auto first = h.start(QStringLiteral("Первый"), 300 * 1024, QStringLiteral("q/1.mp4"));
        // Waits until the first request has used up the rule; only then is the second download
        // free of it.
        QTRY_COMPARE_WITH_TIMEOUT(h.demo.service->heldAt(gate), 1, 20000);
        const auto second = h.start(QStringLiteral("Второй"), 200 * 1024, QStringLiteral("q/2.mp4"));
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = h.card(QStringLiteral("Второй"))));
        QCOMPARE(CardsApp::textIn(card, "downloadStatus"), QStringLiteral("В очереди"));
        QCOMPARE(CardsApp::controls(card), (QStringList {"startNowButton", "pauseButton", "cancelButton"}));
        QVERIFY(!CardsApp::shown(card, "downloadProgress"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("download_card_waiting.png"));
        h.click(findNamed(card, QStringLiteral("startNowButton")));
        QTRY_VERIFY_WITH_TIMEOUT(CardsApp::textIn(card, "downloadStatus").startsWith(QStringLiteral("Готово")), 30000);
        QCOMPARE(h.statusOf(first->id), DownloadStatus::downloading); // still held: the second went beside it
        h.demo.service->openGate(gate);
        QTRY_VERIFY_WITH_TIMEOUT(h.statusOf(first->id) == DownloadStatus::completed, 30000);
        QCOMPARE(sha(readFile(second->savePath)), sha(blob(200 * 1024)));
    }

    // A body without its size: "Загрузка…" with the bytes received and a bar that moves without a
    // value, never a percentage or a full bar.
    void unknownSizeShowsBytesAndAnIndeterminateBar()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openDownloads());
        // The rule has no count, so it covers any repeated request too. 2 MB at 300 KB a second
        // last about 7 s, enough to read the line twice while it changes.
        h.fault({.trickleBytesPerSecond = 300 * 1024, .noLength = true});
        const auto e = h.start(QStringLiteral("Без размера"), 2 * 1024 * 1024, QStringLiteral("unknown.mp4"));
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = h.card(QStringLiteral("Без размера"))));
        // Captures the card by value, so it has to come after the lookup; the text is read anew on
        // each call.
        const auto status = [card] { return CardsApp::textIn(card, "downloadStatus"); };
        QTRY_VERIFY2_WITH_TIMEOUT(status().contains(QStringLiteral(" KB")) || status().contains(QStringLiteral(" MB")),
            qPrintable(status()), 20000);
        const QString earlier = status();
        QTRY_VERIFY_WITH_TIMEOUT(status() != earlier, 10000);
        // The line has to end with the speed and hold neither a percentage nor the " / " that
        // comes before a total.
        QVERIFY2(status().startsWith(QStringLiteral("Загрузка… · ")) && status().endsWith(QStringLiteral("/с"))
                && !status().contains(u'%') && !status().contains(QStringLiteral(" / ")),
            qPrintable(status()));
        QQuickItem *bar = findNamed(card, QStringLiteral("downloadProgress"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->property("indeterminate").toBool());
        QVERIFY(!findNamed(card, QStringLiteral("progressFill"))->isVisible());
        QVERIFY(!CardsApp::shown(card, "downloadTimeLeft"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("download_card_unknown_size.png"));
        // The body may still be arriving; cancelling ends it before the application goes down.
        zyn::waitFor(h.app->downloads()->cancel(e->id));
    }

    // "Очистить завершённые" takes the completed entries off the list; their files stay, and the
    // others stay listed.
    void clearFinishedKeepsTheFiles()
    {
        QString done;
        CardsApp h([&](AppFixture &a) {
            done = a.home().filePath(QStringLiteral("Фильмы/Готовый.mp4"));
            writeFile(done, "movie");
            // The two-argument `arg` fills both places in one pass, so a percent sign inside the
            // first entry's JSON would not be taken for a placeholder. The 5 bytes received of 5
            // match the "movie" written above.
            return QStringLiteral("[%1,%2]").arg(entryJson(QStringLiteral("Готовый"), QStringLiteral("completed"),
                                                     QStringLiteral("https://dl.test/a"), done, 5, 5),
                entryJson(QStringLiteral("Сбойный"), QStringLiteral("failed"), QStringLiteral("https://dl.test/b"),
                    a.home().filePath(QStringLiteral("Фильмы/Сбойный.mp4")), 0, 0, QStringLiteral("Ошибка")));
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openDownloads());
        QTRY_VERIFY(h.card(QStringLiteral("Готовый")) && h.card(QStringLiteral("Сбойный")));
        QQuickItem *clear = findNamed(h.screen(), QStringLiteral("clearFinishedButton"));
        QVERIFY(clear && clear->isVisible());
        QCOMPARE(clear->property("label").toString(), QStringLiteral("Очистить завершённые"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("downloads_clear_finished.png"));
        h.click(clear);
        QTRY_VERIFY(!h.card(QStringLiteral("Готовый")));
        QVERIFY(h.card(QStringLiteral("Сбойный")));
        // The button goes once no completed entry is left, even though the failed one is still
        // listed.
        QTRY_VERIFY(!clear->isVisible());
        QCOMPARE(readFile(done), QByteArray("movie"));
        // Checks the file as well as the screen: an entry removed only from memory would be back
        // at the next start. The name is also part of the save path, so its absence covers both
        // fields.
        const QByteArray list = readFile(h.home().filePath(QStringLiteral("root/downloads.json")));
        QVERIFY(!list.contains("Готовый") && list.contains("Сбойный"));
    }

    // The drawer's "Загрузки" shows how many downloads run or wait, and nothing when none do.
    void drawerCountsActiveDownloads()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run({1280, 800}));
        h.app->router()->go(QStringLiteral("/x"));
        QTRY_COMPARE(h.screen()->objectName(), QStringLiteral("homeScreen"));
        const std::string gate = "drawer-count";
        // Two uses, so that the second download would be held as well if it got to send its
        // request.
        h.fault({.gate = gate, .times = 2});
        h.preferences()->setMaxConcurrentDownloads(1);
        const auto a = h.start(QStringLiteral("Один"), 100 * 1024, QStringLiteral("d/1.mp4"));
        const auto b = h.start(QStringLiteral("Два"), 100 * 1024, QStringLiteral("d/2.mp4"));
        // One running and one waiting, so the "2" below shows that both kinds are counted.
        QCOMPARE(h.statusOf(b->id), DownloadStatus::queued);
        QObject *drawer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((drawer = h.screen()->findChild<QObject *>(QStringLiteral("drawer"))), 15000);
        QMetaObject::invokeMethod(drawer, "open");
        // The position goes from 0, closed, to 1, fully open, so this waits for the slide to end.
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QQuickItem *entryItem = nullptr;
        // The object name carries the number of the destination's enum value.
        QTRY_VERIFY((entryItem = findNamed(drawer->property("contentItem").value<QQuickItem *>(),
                         QStringLiteral("drawerEntry_%1").arg(int(Destination::Downloads)))));
        QQuickItem *count = findNamed(entryItem, QStringLiteral("drawerCount"));
        QTRY_VERIFY(count && count->isVisible());
        QCOMPARE(
            findNamed(entryItem, QStringLiteral("drawerCountText"))->property("text").toString(), QStringLiteral("2"));
        h.screenshot(QStringLiteral("drawer_download_count.png"));
        zyn::waitFor(h.app->downloads()->cancel(b->id));
        QTRY_COMPARE(
            findNamed(entryItem, QStringLiteral("drawerCountText"))->property("text").toString(), QStringLiteral("1"));
        // Lets the first download finish. At zero the count is hidden, not shown as "0".
        h.demo.service->openGate(gate);
        QTRY_VERIFY_WITH_TIMEOUT(h.statusOf(a->id) == DownloadStatus::completed, 30000);
        QTRY_VERIFY(!count->isVisible());
    }

    // The settings screen's download rows write the preferences the manager reads.
    void downloadSettingsOnTheSettingsScreen()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.open(QStringLiteral("/s"), QStringLiteral("profileScreen")));
        QQuickItem *stepper = nullptr;
        QTRY_VERIFY((stepper = h.named(QStringLiteral("concurrentDownloadsStepper"))));
        QQuickItem *scroller = h.named(QStringLiteral("profileScroller"));
        // Scrolled to the control before each click, as the user would (the column above it may grow).
        const auto clickInView = [&](QQuickItem *item) {
            // The position is taken within the scrolled content, so it does not depend on the
            // current scroll. The control is put 200 pixels below the top edge: one at 650 scrolls
            // to 450, one at 120 stays at 0.
            const QPointF at = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
            scroller->setProperty("contentY", std::max(0.0, at.y() - 200));
            // QVERIFY returns from the lambda only: a failure is recorded and the click skipped,
            // while the test function goes on to its next line.
            QVERIFY(QTest::qWaitForWindowExposed(h.window()));
            h.click(item);
        };
        QQuickItem *value = findNamed(stepper, QStringLiteral("stepValue"));
        QTRY_COMPARE(value->property("text").toString(), QStringLiteral("2"));
        clickInView(findNamed(stepper, QStringLiteral("stepUpButton")));
        QTRY_COMPARE(h.preferences()->maxConcurrentDownloads(), 3);
        QTRY_COMPARE(value->property("text").toString(), QStringLiteral("3"));
        // Each step is waited for before the next click, so two clicks cannot run into one: 3 to
        // 2, then 2 to 1.
        for (int want : {2, 1}) {
            clickInView(findNamed(stepper, QStringLiteral("stepDownButton")));
            QTRY_COMPARE(h.preferences()->maxConcurrentDownloads(), want);
        }
        QVERIFY(!findNamed(stepper, QStringLiteral("stepDownButton"))->isEnabled()); // one is the least
        // The manager follows the preference while running, with no restart.
        QCOMPARE(h.app->downloads()->maxConcurrent(), 1);

        QQuickItem *resume = h.named(QStringLiteral("resumeDownloadsSwitch"));
        QVERIFY(resume && resume->property("checked").toBool());
        QVERIFY(h.app->downloads()->resumesOnStart());
        clickInView(resume);
        QTRY_VERIFY(!h.preferences()->resumeDownloadsOnStart());
        QVERIFY(!h.app->downloads()->resumesOnStart());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("settings_downloads.png"));
    }

    // --- The question before quitting ---

    // Without downloads under way the window closes at once; with one, the question comes first:
    // "stay" keeps everything going, "quit" stops the transfer with its part recorded, and the next
    // start goes on with it by itself.
    void quittingWhileDownloadingAsksFirst()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.openDownloads();
        QVERIFY(w);
        const qint64 size = 3 * 1024 * 1024;
        // 3 MB at 400 KB a second last about 7.7 s. The transfer has to be still running at both
        // questions, and the request after the restart is no longer slowed.
        h.fault({.trickleBytesPerSecond = 400 * 1024, .times = 1});
        const auto e = h.start(QStringLiteral("Долгий"), size, QStringLiteral("Загрузки/Долгий.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(h.app->downloads()->findById(e->id)->bytesReceived > 100 * 1024, 20000);

        h.quit.answer = false;
        // Closing is refused at once, while the question is answered later; hence the polling for
        // it on the next line.
        QVERIFY(!w->close());
        QTRY_COMPARE(h.quit.asked.size(), 1);
        QVERIFY(h.quit.asked[0].startsWith(QStringLiteral("Загрузки будут приостановлены")));
        QVERIFY(h.quit.asked[0].contains(QStringLiteral("продолжатся при следующем запуске")));
        QVERIFY(w->isVisible());
        // A count that grows past this one shows that staying did not stop the transfer.
        const qint64 then = h.app->downloads()->findById(e->id)->bytesReceived;
        QTRY_VERIFY_WITH_TIMEOUT(h.app->downloads()->findById(e->id)->bytesReceived > then, 20000); // still going

        h.quit.answer = true;
        // The result is not checked here: the window goes only after the answer has come and the
        // transfer has stopped, so its disappearance is waited for instead.
        w->close();
        QTRY_COMPARE(h.quit.asked.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
        const DownloadEntry left = *h.app->downloads()->findById(e->id);
        // The status stays downloading and does not become paused; the next start finds it so and
        // goes on without a click. The recorded count has to equal the part on disk, since the
        // Range request below starts from that size.
        QCOMPARE(left.status, DownloadStatus::downloading);
        const qint64 part = QFileInfo(e->partPath()).size();
        QCOMPARE(left.bytesReceived, part);
        QVERIFY(part > 0 && part < size);

        // Cleared before the restart, so that the first request in the list is the one that
        // resumes.
        h.demo.service->clearRequests();
        h.restart();
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QTRY_VERIFY_WITH_TIMEOUT(h.statusOf(e->id) == DownloadStatus::completed, 30000);
        QCOMPARE(sha(readFile(e->savePath)), sha(blob(size)));
        QCOMPARE(h.demo.service->requests().at(0).header("Range"), "bytes=" + std::to_string(part) + "-");
    }

    // The counterpart of the test above: here `close` itself returns true and the window is gone
    // at once, with no waiting.
    void quittingWithNothingRunningAsksNothing()
    {
        CardsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(w->close());
        QVERIFY(h.quit.asked.isEmpty());
        QVERIFY(!w->isVisible());
    }

    // The application's own question: the shared dialog in its window; "Отмена" stays, "Выйти" quits.
    void theApplicationsOwnQuestion()
    {
        CardsApp h({}, true);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.openDownloads();
        QVERIFY(w);
        h.fault({.trickleBytesPerSecond = 200 * 1024, .times = 1});
        const auto e = h.start(QStringLiteral("Долгий"), 3 * 1024 * 1024, QStringLiteral("Загрузки/Долгий.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(h.app->downloads()->findById(e->id)->bytesReceived > 0, 20000);
        // Changed before the question is asked, because its text depends on it: with resuming off
        // the dialog has to show `questionText(false)`.
        h.preferences()->setResumeDownloadsOnStart(false);

        w->close();
        QTRY_VERIFY(h.shows(QStringLiteral("confirmTitle")));
        QCOMPARE(h.textOf(QStringLiteral("confirmTitle")), QStringLiteral("Выйти из ZYN?"));
        QCOMPARE(h.textOf(QStringLiteral("confirmText")), QuitGuard::questionText(false));
        QVERIFY(h.textOf(QStringLiteral("confirmText")).startsWith(QStringLiteral("Загрузки будут приостановлены")));
        // Once its opening has run, for the picture.
        const auto opened = [&] {
            // Follows the object parents, not the visual ones, up to the first object with an
            // `opened` property. If there is none the result is false, and the wait below times
            // out.
            for (QObject *o = h.named(QStringLiteral("confirmTitle")); o; o = o->parent())
                if (o->metaObject()->indexOfProperty("opened") >= 0)
                    return o->property("opened").toBool();
            return false;
        };
        QTRY_VERIFY(opened());
        h.screenshot(QStringLiteral("quit_question.png"));
        w->close(); // asked once only
        QCOMPARE(h.app->dialogs()->openDialogs().size(), 1);
        h.click(h.inQuestion(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!h.shows(QStringLiteral("confirmTitle")));
        QVERIFY(w->isVisible());
        QCOMPARE(h.statusOf(e->id), DownloadStatus::downloading);

        // A refused quit does not use the question up: the next close asks again.
        w->close();
        QTRY_VERIFY(h.shows(QStringLiteral("confirmTitle")));
        QQuickItem *quit = h.inQuestion(QStringLiteral("confirmButton"));
        QVERIFY(quit);
        QCOMPARE(quit->property("label").toString(), QStringLiteral("Выйти"));
        h.click(quit);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
        // With resuming switched off, quitting still records the count that matches the part on
        // disk.
        QCOMPARE(h.app->downloads()->findById(e->id)->bytesReceived, QFileInfo(e->partPath()).size());
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestDownloadCards)
#include "test_download_cards.moc"
