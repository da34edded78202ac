// The downloads screen in the real root view, over the real download manager, its list file and the
// stand-in service (real HTTPS): empty, every ended state, a live download followed card by card,
// cancel, delete to the trash, reveal and open; its texts as tables; screenshots of each state.
#include "app_fixture.h"

#include "catalogue_json.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"
#include "theme/theme.h"
#include "ui/screens/downloads/downloads_view_model.h"

#include "test_files.h"

#include <QSignalSpy>

using namespace zyn;

namespace {

// Takes the place of the save dialog and answers at once, so a download can start without anybody
// choosing a path.
class AnsweringDialog : public SaveDialog
{
public:
    // Empty until a test sets it. It is copied when the dialog is asked, so it has to be set
    // before the download is started.
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

// Notes the paths it is asked to show, in order, instead of opening a file manager. Comparing the
// whole list also catches a second, unwanted call.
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

// An entry as the list file holds it.
QString entryJson(const QString &id, const QString &title, const QString &poster, const QString &status,
    const QString &savePath, qint64 received, qint64 total, const QString &error)
{
    // The id carries the other fields: "1002|LostFilm|1|3" gives movie 1002, voice LostFilm,
    // season 1, episode 3. value() returns an empty string past the end, so a short id does not
    // fail, and parts[2] and parts[3] are read only once known to be non-empty.
    const QStringList parts = id.split(u'|');
    nlohmann::ordered_json j;
    j["id"] = id.toStdString();
    j["movieId"] = parts.value(0).toStdString();
    j["movieTitle"] = title.toStdString();
    // An absent value is written as null, not as an empty string. Both branches name the JSON type
    // because the conditional needs a common one.
    j["poster"] = poster.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(poster.toStdString());
    j["voice"] = parts.value(1).toStdString();
    j["season"]
        = parts.value(2).isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(parts[2].toStdString());
    j["episode"]
        = parts.value(3).isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(parts[3].toStdString());
    j["url"] = "https://dl.test/file.mp4";
    j["savePath"] = savePath.toStdString();
    j["status"] = status.toStdString();
    j["bytesReceived"] = received;
    j["totalBytes"] = total;
    // The keys referer, cookie, updatedAt and createdAt are not written here, so the tests that
    // start from such a list also rely on the reader accepting an entry without them.
    j["speedBps"] = 0.0;
    j["error"] = error.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(error.toStdString());
    return QString::fromStdString(j.dump());
}

// Builds an entry in a given state for the text and model tests. The identifying fields are fixed,
// so two results share one id; a test that needs separate rows must set the ids itself.
DownloadEntry entry(DownloadStatus status, qint64 received, qint64 total, double speed = 0,
    const std::optional<QString> &error = std::nullopt)
{
    DownloadEntry e = DownloadEntry::create(QStringLiteral("1"), QStringLiteral("Фильм"), std::nullopt,
        QStringLiteral("Дубляж"), std::nullopt, std::nullopt, QStringLiteral("https://dl.test/a.mp4"),
        QStringLiteral("/tmp/a.mp4"), std::nullopt, std::nullopt);
    return e.copyWith(
        {.status = status, .bytesReceived = received, .totalBytes = total, .speedBps = speed, .error = error});
}

// Built before the application that holds them, and gone after it.
struct DownloadsEdges
{
    // These sit in a base class, not among the members of DownloadsApp, because bases are built in
    // the order listed and before any member. Their addresses go to the AppFixture constructor, so
    // DownloadsEdges must stay first in the base list.
    AnsweringDialog dialog;
    RecordingRevealer revealer;
};

// The composition with its download manager over a private root folder, a save dialog and a file
// revealer answered here.
struct DownloadsApp : DownloadsEdges, AppFixture
{
    // `makeList`: the list file's text before the start, once the stand-in's hosts are known.
    explicit DownloadsApp(const std::function<QString(AppFixture &)> &makeList = {})
        : AppFixture(
            {.edges = {.saveDialog = &dialog, .revealer = &revealer}, .beforeBuild = [makeList](AppFixture &f) {
                 // Writes the list before the application is built, so the manager finds it at its
                 // start. Without makeList no file is written and the start is that of an empty
                 // list. The function is captured by copy, so the hook does not depend on the
                 // constructor's argument.
                 if (makeList)
                     writeFile(listFileIn(f), makeList(f).toUtf8());
             }})
    { }

    // Static, and given the fixture, because the hook above calls it while the DownloadsApp object
    // is still being constructed.
    [[nodiscard]] static QString listFileIn(const AppFixture &f)
    {
        return f.home().filePath(QStringLiteral("root/downloads.json"));
    }
    [[nodiscard]] QString listFile() const { return listFileIn(*this); }
    [[nodiscard]] QString file(const QString &name) const { return home().filePath(name); }

    QQuickWindow *open(QSize size = {1100, 760})
    {
        // The base must be named: this function hides the inherited open, so a plain call would
        // look here and not there.
        return AppFixture::open(QStringLiteral("/c"), QStringLiteral("downloadsScreen"), size);
    }
    // The cards on show, by title.
    QHash<QString, QQuickItem *> cards() const
    {
        // Keyed by title, so two cards with the same title would count as one; lists in these
        // tests use distinct titles. Hidden cards are left out, and no screen gives an empty
        // result. The pointers belong to the scene, so look them up again after a card may have
        // gone.
        QHash<QString, QQuickItem *> out;
        if (QQuickItem *s = screen())
            for (QQuickItem *card : findAllNamed(s, QStringLiteral("downloadCard")))
                if (card->isVisible())
                    out.insert(card->property("title").toString(), card);
        return out;
    }
    static QString textIn(QQuickItem *card, const char *name)
    {
        QQuickItem *item = findNamed(card, QString::fromLatin1(name));
        // An absent item, a hidden one and a blank text all give an empty string. Where the
        // difference matters, use shown().
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    static bool shown(QQuickItem *card, const char *name)
    {
        QQuickItem *item = findNamed(card, QString::fromLatin1(name));
        // isVisible() also takes the parents into account, so an item inside a hidden parent
        // counts as not shown.
        return item && item->isVisible();
    }
};

} // namespace

class TestDownloadsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fmtBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below a KB") << qint64(1023) << "1023 B";
        QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen from the raw count before rounding: 1048575 is still under one MB,
        // and 1023.999 KB then rounds to 1024.0 instead of moving up to 1.0 MB.
        QTest::newRow("just below a MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
        // 3407872 / 1048576 is exactly 3.25, and the tie goes up to 3.3. Formatting that rounds
        // ties to even would print 3.2.
        QTest::newRow("3.25 MB") << qint64(3407872) << "3.3 MB";
        QTest::newRow("just below a GB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
        // The 5 is made 64-bit first, since the product does not fit in a 32-bit int. From GB on
        // there are two decimals.
        QTest::newRow("five GB") << qint64(5) * 1073741824 << "5.00 GB";
        // GB is the largest unit, so the number in front of it simply grows.
        QTest::newRow("a very big file") << qint64(1536) * 1073741824 << "1536.00 GB";
    }
    void fmtBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DownloadsViewModel::fmtBytes(bytes), text);
    }

    void fmtSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << "—";
        QTest::newRow("negative") << -5.0 << "—";
        // A NaN fails every ordered comparison, so a test for "zero or less" alone would let it
        // through to the number formatting.
        QTest::newRow("not a number") << std::nan("") << "—";
        QTest::newRow("half a byte rounds up") << 0.5 << "1 B/с";
        // 1535.5 / 1024 is about 1.4995, which one decimal shows as 1.5.
        QTest::newRow("1535.5 rounds up to 1.5 KB") << 1535.5 << "1.5 KB/с";
        QTest::newRow("2.5 MB") << 2621440.0 << "2.5 MB/с";
    }
    void fmtSpeed()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(DownloadsViewModel::fmtSpeed(speed), text);
    }

    void statusLine_data()
    {
        QTest::addColumn<DownloadEntry>("entry");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("errorShown");
        // A 64-bit constant, so that 5 * gb below is computed without overflow.
        const qint64 gb = 1073741824;
        // A total of 0 means unknown, so there is no percentage. With no bytes either, the size
        // part is left out as well, but the speed keeps its place as a dash.
        QTest::newRow("starting, nothing known") << entry(DownloadStatus::downloading, 0, 0) << "Загрузка… · —"
                                                 << "";
        QTest::newRow("unknown total, bytes coming")
            << entry(DownloadStatus::downloading, 1536, 0, 2048) << "Загрузка… · 1.5 KB · 2.0 KB/с"
            << "";
        // 512 of 2048 gives 25%, and both sizes are shown, each in its own unit.
        QTest::newRow("total known") << entry(DownloadStatus::downloading, 512, 2048, 100)
                                     << "Загрузка 25% · 512 B / 2.0 KB · 100 B/с"
                                     << "";
        // 1 of 200 is 0.5 percent, which becomes 1%.
        QTest::newRow("half rounds away from zero")
            << entry(DownloadStatus::downloading, 1, 200) << "Загрузка 1% · 1 B / 200 B · —"
            << "";
        // The entry still carries a speed of 999, yet the line of a finished download has no speed
        // part.
        QTest::newRow("completed") << entry(DownloadStatus::completed, 5 * gb, 5 * gb, 999)
                                   << "Готово · 5.00 GB / 5.00 GB"
                                   << "";
        // With an unknown total only the received size follows the state. The error text travels
        // separately and is not part of the line.
        QTest::newRow("failed with its error")
            << entry(DownloadStatus::failed, 1536, 0, 0, QStringLiteral("HTTP 500")) << "Ошибка · 1.5 KB"
            << "HTTP 500";
        QTest::newRow("failed before any byte")
            << entry(DownloadStatus::failed, 0, 0, 0, QStringLiteral("timeout")) << "Ошибка"
            << "timeout";
        QTest::newRow("cancelled") << entry(DownloadStatus::canceled, 100, 400, 0, QStringLiteral("Отменено"))
                                   << "Отменено · 100 B / 400 B"
                                   << "Отменено";
        QTest::newRow("an old error is not shown while downloading")
            << entry(DownloadStatus::downloading, 0, 0, 0, QStringLiteral("Отменено")) << "Загрузка… · —"
            << "";
    }
    void statusLine()
    {
        // Inside this function the fetched variable hides the helper function of the same name.
        QFETCH(DownloadEntry, entry);
        QFETCH(QString, line);
        QFETCH(QString, errorShown);
        QCOMPARE(DownloadsViewModel::statusLine(entry), line);
        // The row the list model builds must carry the same line as the direct call, so the card
        // and the formatter cannot drift apart.
        const auto row = DownloadListModel::rowFor(entry);
        QCOMPARE(row.statusLine, line);
        QCOMPARE(row.errorText, errorShown);
        QCOMPARE(row.downloading, entry.status == DownloadStatus::downloading);
        // Only a finished file plays ("Смотреть").
        QCOMPARE(row.playable, entry.status == DownloadStatus::completed);
    }

    // A progress step changes its row only; a start inserts one row, a deletion removes one; the
    // unknown total becoming known shows in that row.
    void listModelChangesRowsNotTheList()
    {
        DownloadListModel model;
        auto a = entry(DownloadStatus::completed, 10, 10);
        // Both entries come from the helper with the same id, so distinct ones are set to tell the
        // rows apart.
        a.id = QStringLiteral("a");
        auto b = entry(DownloadStatus::downloading, 0, 0);
        b.id = QStringLiteral("b");
        model.setEntries({b, a});
        // The spies are attached after the first fill, so they count only the changes made below.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

        b = b.copyWith({.bytesReceived = 1536, .speedBps = 512});
        model.setEntries({b, a});
        QCOMPARE(changes.size(), 1);
        // The signal's first argument is the top left index of the changed range; row 0 is b, the
        // only entry that differs.
        QCOMPARE(changes[0][0].value<QModelIndex>().row(), 0);
        QCOMPARE(model.data(model.index(0), DownloadListModel::StatusLineRole).toString(),
            QStringLiteral("Загрузка… · 1.5 KB · 512 B/с"));
        // -1 is the progress value for an unknown total, so a view can tell it from a download
        // that stands at zero.
        QCOMPARE(model.data(model.index(0), DownloadListModel::ProgressRole).toDouble(), -1.0);

        // 1536 of 3072 is one half. The speed of 512 is kept from the copy made before.
        b = b.copyWith({.totalBytes = 3072});
        model.setEntries({b, a});
        QCOMPARE(changes.size(), 2);
        QCOMPARE(model.data(model.index(0), DownloadListModel::StatusLineRole).toString(),
            QStringLiteral("Загрузка 50% · 1.5 KB / 3.0 KB · 512 B/с"));
        QCOMPARE(model.data(model.index(0), DownloadListModel::ProgressRole).toDouble(), 0.5);

        model.setEntries({b, a}); // nothing changed: nothing said
        QCOMPARE(changes.size(), 2);

        auto c = entry(DownloadStatus::downloading, 0, 0);
        c.id = QStringLiteral("c");
        model.setEntries({c, b, a});
        QCOMPARE(inserts.size(), 1);
        // The arguments of rowsInserted are parent, first and last, so index 1 is the first new
        // row; rowsRemoved below has the same layout.
        QCOMPARE(inserts[0][1].toInt(), 0);
        // Dropping b from {c, b, a} must be reported as the removal of row 1, after which a moves
        // up to row 1.
        model.setEntries({c, a});
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals[0][1].toInt(), 1);
        QCOMPARE(model.data(model.index(1), DownloadListModel::EntryIdRole).toString(), QStringLiteral("a"));
        // A reset would make a view rebuild its delegates, and with them lose the state of the
        // cards. The count of changes is still 2: inserting and removing did not mark the
        // neighbouring rows as changed.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(model.count(), 2);
    }

    void emptyListShowsOnlyTheNotice()
    {
        DownloadsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QQuickItem *empty = findNamed(h.screen(), QStringLiteral("emptyText"));
        // The lookup may return null, so the pointer is tested before it is used, and the later
        // reads of it rely on this line having passed.
        QTRY_VERIFY(empty && empty->isVisible());
        QCOMPARE(empty->property("text").toString(), QStringLiteral("Нет загрузок"));
        QCOMPARE(findNamed(h.screen(), QStringLiteral("downloadsTopBar"))->property("title").toString(),
            QStringLiteral("Загрузки"));
        // The list item exists but must be hidden; the card count alone would not show that.
        QVERIFY(!findNamed(h.screen(), QStringLiteral("downloadList"))->isVisible());
        QVERIFY(h.cards().isEmpty());
        QTest::qWait(100);
        h.screenshot(QStringLiteral("downloads_empty.png"));
    }

    // Completed, failed and cancelled entries as the list file holds them; the poster shows, or the
    // film icon when there is none or it fails.
    void endedEntriesShowTheirState()
    {
        // Filled by the function below, which runs inside the DownloadsApp constructor. It is
        // captured by reference, so it has to be declared before h and has its value once h is
        // built.
        QString done;
        DownloadsApp h([&done](AppFixture &a) {
            done = a.home().filePath(QStringLiteral("Фильмы/Прибытие_Дубляж.mp4"));
            // The file on disk has the same 1536 bytes as its entry claims.
            writeFile(done, QByteArray(1536, 'f'));
            // The poster address depends on the hosts of the running service, which is why the
            // list is built in a function and not as a fixed text.
            const QString poster = QString::fromStdString(demo::posterUrl(a.demo.service->hosts(), 1001));
            // The three texts go into one arg() call, which fills the places in a single pass.
            // Chained calls could mistake a percent sequence inside one entry for a placeholder.
            return QStringLiteral("[%1,%2,%3]")
                .arg(entryJson(QStringLiteral("1001|Дубляж||"), QStringLiteral("Прибытие"), poster,
                         QStringLiteral("completed"), done, 1536, 1536, {}),
                    entryJson(QStringLiteral("1002|LostFilm|1|3"),
                        QStringLiteral("Очень длинное название сериала, которое не помещается в одну строку карточки "
                                       "и должно аккуратно переноситься"),
                        QStringLiteral("https://127.0.0.1:1/broken.png"), QStringLiteral("failed"),
                        a.home().filePath(QStringLiteral("Сериалы/Сериал_S1_E3_LostFilm.mp4")), 1536, 0,
                        QStringLiteral("HTTP 500 Internal Server Error")),
                    entryJson(QStringLiteral("1003|Оригинал||"), QStringLiteral("Дюна"), {}, QStringLiteral("canceled"),
                        a.home().filePath(QStringLiteral("Дюна.mp4")), qint64(5) * 1073741824 / 4,
                        qint64(5) * 1073741824, QStringLiteral("Отменено")));
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_COMPARE(h.cards().size(), 3);
        const auto cards = h.cards();
        QQuickItem *completed = cards.value(QStringLiteral("Прибытие"));
        QQuickItem *canceled = cards.value(QStringLiteral("Дюна"));
        // Found by elimination: its title is a long text, kept long to exercise wrapping, and not
        // worth repeating as a key.
        QQuickItem *failed = nullptr;
        for (auto *c : cards)
            if (c != completed && c != canceled)
                failed = c;
        QVERIFY(completed && canceled && failed);

        QCOMPARE(DownloadsApp::textIn(completed, "downloadStatus"), QStringLiteral("Готово · 1.5 KB / 1.5 KB"));
        QCOMPARE(DownloadsApp::textIn(completed, "downloadSubtitle"), QStringLiteral("Дубляж"));
        QCOMPARE(DownloadsApp::textIn(completed, "downloadPath"), done);
        QVERIFY(!DownloadsApp::shown(completed, "downloadError"));
        QCOMPARE(DownloadsApp::textIn(failed, "downloadStatus"), QStringLiteral("Ошибка · 1.5 KB"));
        QCOMPARE(DownloadsApp::textIn(failed, "downloadSubtitle"), QStringLiteral("LostFilm · S1 E3"));
        // Unlike the path and the subtitle, the error appears only on cards whose download did not
        // complete; the completed card above must not show it.
        QCOMPARE(DownloadsApp::textIn(failed, "downloadError"), QStringLiteral("HTTP 500 Internal Server Error"));
        QCOMPARE(findNamed(failed, QStringLiteral("downloadError"))->property("color").value<QColor>(), Theme::error());
        // The received size is a quarter of 5 GB, so 1.25 GB.
        QCOMPARE(DownloadsApp::textIn(canceled, "downloadStatus"), QStringLiteral("Отменено · 1.25 GB / 5.00 GB"));
        QCOMPARE(DownloadsApp::textIn(canceled, "downloadError"), QStringLiteral("Отменено"));
        for (QQuickItem *c : {completed, failed, canceled}) {
            // Ended: no progress bar, "Удалить" and never "Отменить".
            QVERIFY(!DownloadsApp::shown(c, "downloadProgress"));
            QVERIFY(DownloadsApp::shown(c, "deleteButton"));
            QVERIFY(!DownloadsApp::shown(c, "cancelButton"));
            QVERIFY(DownloadsApp::shown(c, "openMovieButton"));
            QVERIFY(DownloadsApp::shown(c, "revealButton"));
        }
        // No poster, or one that fails: the film icon.
        QTRY_VERIFY(DownloadsApp::shown(failed, "posterFallback"));
        QVERIFY(DownloadsApp::shown(canceled, "posterFallback"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("downloads_ended.png"));
    }

    // A download started while the screen shows: its card appears, follows each progress step
    // (the same card, not a rebuilt one), cancels and deletes.
    void liveDownloadIsFollowedCardByCard()
    {
        DownloadsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        demo::FaultRule slow;
        // 8 MB at 300 KB per second takes about 27 seconds, longer than the 10 and 5 second waits
        // below together, so the download is still running when it is cancelled. The rule has to
        // be in place before the request is made.
        slow.pathPrefix = "/files/blob";
        slow.host = "downloads";
        slow.trickleBytesPerSecond = 300 * 1024;
        h.demo.service->addFault(slow);
        h.dialog.answer = h.file(QStringLiteral("Загрузки/Прибытие_Дубляж.mp4"));
        MovieDownloadManager::StartRequest r;
        r.movieId = QStringLiteral("1001");
        r.movieTitle = QStringLiteral("Прибытие");
        r.poster = QString::fromStdString(demo::posterUrl(h.demo.service->hosts(), 1001));
        r.voice = QStringLiteral("Дубляж");
        r.url = QString::fromStdString(h.demo.service->hosts().base(demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(8 * 1024 * 1024);
        // This returns while the transfer is still going on. The entry it yields is kept because
        // its part file path is needed after the cancel.
        const auto started = zyn::waitFor(h.app->downloads()->startWithSaveDialog(r));
        QVERIFY(started);
        QTRY_COMPARE(h.cards().size(), 1);
        // The same pointer is used until the card is deleted, which works only as long as updates
        // change the row in place.
        QQuickItem *card = h.cards().value(QStringLiteral("Прибытие"));
        QVERIFY(card);
        // Reads the text anew on each call, so the waits below see the card as it changes.
        const auto status = [card] { return DownloadsApp::textIn(card, "downloadStatus"); };
        // Asks for a percentage and a measured speed together: a dash in place of the speed does
        // not end in "/с", so the first moments of the download do not pass.
        QTRY_VERIFY2_WITH_TIMEOUT(status().startsWith(QStringLiteral("Загрузка ")) && status().contains(u'%')
                && status().endsWith(QStringLiteral("/с")),
            qPrintable(status()), 10000);
        const QString earlier = status();
        QTRY_VERIFY_WITH_TIMEOUT(status() != earlier, 5000);
        // The card found by title is still the same object after a progress step, so the delegate
        // was updated and not replaced.
        QCOMPARE(h.cards().value(QStringLiteral("Прибытие")), card);
        QVERIFY(DownloadsApp::shown(card, "downloadProgress"));
        // The total is known by now, so the bar must show a real fraction and not the endless
        // animation.
        QVERIFY(!findNamed(card, QStringLiteral("downloadProgress"))->property("indeterminate").toBool());
        QVERIFY(findNamed(card, QStringLiteral("progressFill"))->width() > 0);
        QVERIFY(DownloadsApp::shown(card, "cancelButton"));
        QVERIFY(!DownloadsApp::shown(card, "deleteButton"));
        QVERIFY(!DownloadsApp::shown(card, "downloadError"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("downloads_running.png"));

        h.click(findNamed(card, QStringLiteral("cancelButton")));
        // Cancelling is not finished when the click returns, so the new state is waited for. The
        // separator at the end of the prefix requires the size to follow the word.
        QTRY_VERIFY2(status().startsWith(QStringLiteral("Отменено · ")), qPrintable(status()));
        QCOMPARE(DownloadsApp::textIn(card, "downloadError"), QStringLiteral("Отменено"));
        QVERIFY(!DownloadsApp::shown(card, "downloadProgress"));
        QTRY_VERIFY(DownloadsApp::shown(card, "deleteButton"));
        QVERIFY(!DownloadsApp::shown(card, "cancelButton"));
        QTest::mouseMove(w, QPoint(w->width() / 2, w->height() - 10)); // no hover on the picture
        QTest::qWait(100);
        h.screenshot(QStringLiteral("downloads_canceled.png"));

        const QString part = started->partPath();
        // A cancel leaves the partial file on disk. Checking that it exists first gives the later
        // check of its removal a meaning.
        QTRY_VERIFY(QFile::exists(part));
        h.click(findNamed(card, QStringLiteral("deleteButton")));
        QTRY_VERIFY(h.cards().isEmpty());
        QTRY_VERIFY(findNamed(h.screen(), QStringLiteral("emptyText"))->isVisible());
        // The card may go before the file does, so the removal is waited for on its own.
        QTRY_VERIFY(!QFile::exists(part));
        // The manager's own list must be empty too, not just the screen.
        QVERIFY(h.app->downloads()->entries().isEmpty());
    }

    // "Показать в папке" hands the file to the desktop; "Удалить" puts a finished file in the trash.
    void revealAndDeleteToTheTrash()
    {
        // Set by the function below during the construction of h, so it must be declared first.
        QString done;
        DownloadsApp h([&done](AppFixture &a) {
            done = a.home().filePath(QStringLiteral("Фильмы/Прибытие.mp4"));
            writeFile(done, "movie bytes");
            return u'['
                + entryJson(QStringLiteral("1001|Дубляж||"), QStringLiteral("Прибытие"), {},
                    QStringLiteral("completed"), done, 11, 11, {})
                + u']';
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_COMPARE(h.cards().size(), 1);
        QQuickItem *card = h.cards().value(QStringLiteral("Прибытие"));
        QVERIFY(settlePictures(h.screen())); // and the frame that lays the card out
        h.click(findNamed(card, QStringLiteral("revealButton")));
        // The exact path recorded for the download must arrive, and just once.
        QTRY_COMPARE(h.revealer.revealed, QStringList {done});
        h.click(findNamed(card, QStringLiteral("deleteButton")));
        QTRY_VERIFY(h.cards().isEmpty());
        QTRY_VERIFY(!QFile::exists(done));
        // The trash is looked for under the fixture's private home, in the freedesktop layout.
        // Reading the content back shows that the file was moved there and not merely removed from
        // its folder.
        QCOMPARE(readFile(h.file(QStringLiteral(".local/share/Trash/files/Прибытие.mp4"))), QByteArray("movie bytes"));
        // The deletion must reach the list file as well, otherwise the entry would return at the
        // next start.
        QVERIFY(!readFile(h.listFile()).contains("Прибытие"));
    }

    // A tap on the card, or "Открыть фильм", opens the title on the details screen.
    // The first Tab lands on the first card, not on the back button; Shift+Tab from the card
    // reaches the back button, and Tab from there the card again.
    void theFirstTabLandsOnTheFirstCard()
    {
        DownloadsApp h([](AppFixture &a) {
            return QStringLiteral("[%1,%2]").arg(
                entryJson(QStringLiteral("1001|Дубляж||"), QStringLiteral("Прибытие"), {}, QStringLiteral("failed"),
                    a.home().filePath(QStringLiteral("x.mp4")), 0, 0, QStringLiteral("HTTP 404")),
                entryJson(QStringLiteral("1003|Оригинал||"), QStringLiteral("Дюна"), {}, QStringLiteral("canceled"),
                    a.home().filePath(QStringLiteral("y.mp4")), 0, 0, QStringLiteral("Отменено")));
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_COMPARE(h.cards().size(), 2);
        // At the start the focus is on the screen itself, not on one of its controls; the first
        // Tab is counted from there.
        QCOMPARE(w->activeFocusItem(), h.screen());
        h.press(Qt::Key_Tab);
        // The focus item can be null for a moment, so it is tested before its name is read.
        QTRY_VERIFY(w->activeFocusItem() && w->activeFocusItem()->objectName() == u"downloadCard");
        QQuickItem *card = w->activeFocusItem();
        // The top one of the list.
        QCOMPARE(card->property("y").toReal(), 0.0);
        // Qt reports Shift+Tab as a key of its own, Backtab.
        h.press(Qt::Key_Backtab);
        QTRY_COMPARE(w->activeFocusItem(), findNamed(h.screen(), QStringLiteral("backButton")));
        h.press(Qt::Key_Tab);
        // Compared by pointer, so it must be the very card that had the focus before, not just
        // some card.
        QTRY_COMPARE(w->activeFocusItem(), card);
    }

    void cardOpensItsTitle_data()
    {
        QTest::addColumn<QString>("target");
        // An empty target means a tap on the title text, which stands for the card as a whole;
        // otherwise it names the button to click.
        QTest::newRow("the card") << QString();
        QTest::newRow("the button") << QStringLiteral("openMovieButton");
    }
    void cardOpensItsTitle()
    {
        QFETCH(QString, target);
        DownloadsApp h([](AppFixture &a) {
            return u'['
                + entryJson(QStringLiteral("1001|Дубляж||"), QStringLiteral("Прибытие"), {}, QStringLiteral("failed"),
                    a.home().filePath(QStringLiteral("x.mp4")), 0, 0, QStringLiteral("HTTP 404"))
                + u']';
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_COMPARE(h.cards().size(), 1);
        QQuickItem *card = h.cards().value(QStringLiteral("Прибытие"));
        QVERIFY(settlePictures(h.screen())); // and the frame that lays the card out
        h.click(target.isEmpty() ? findNamed(card, QStringLiteral("downloadTitle")) : findNamed(card, target));
        // The page changes some time after the click, so it is waited for. The selected movie is
        // tested for presence next, because a failed QVERIFY leaves the function before the
        // pointer is used.
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("DetailsScreen"));
        QVERIFY(h.app->appViewModel()->selectedMovie());
        // This is the movie id of the entry, the first field of "1001|Дубляж||", and not the id of
        // the download.
        QCOMPARE(h.app->appViewModel()->selectedMovie()->id, QStringLiteral("1001"));
        QCOMPARE(h.app->appViewModel()->selectedMovie()->title.isEmpty(), false);
    }
};

// The screens need a GUI application, unlike tests of plain values. The moc include below belongs
// to the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestDownloadsScreen)
#include "test_downloads_screen.moc"
