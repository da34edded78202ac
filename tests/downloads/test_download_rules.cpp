/*
 * Checks the plain rules of downloads with no window and no transfer: the suggested file name, the
 * total size worked out from response headers, the unescaping of a script URL, and how an entry is
 * copied, written to JSON and read back. The manager's functions are called on the class itself,
 * so no manager is built here. Table tests come in pairs: Qt Test runs the slot ending in _data to
 * fill the rows, then the slot of the same name once per row, which fetches the columns by name.
 * The entry tests pass values through toJson and fromJson, so a change to the stored form shows up
 * as a difference in key order, status text or a value read back.
 */
#include "data/downloads/download_entry.h"
#include "data/downloads/movie_download_manager.h"

#include <QTest>

using zyn::DownloadEntry;
using zyn::DownloadStatus;
using zyn::MovieDownloadManager;

class TestDownloadRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void suggestedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("expected");
        // The colon, slash and question mark each become one underscore, while the run of three
        // spaces shrinks to a single space. The empty voice adds no part, so no underscore is left
        // hanging before the extension.
        QTest::newRow("forbidden characters and spaces") << "Кино: часть 1/2   что?"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "Кино_ часть 1_2 что_.mp4";
        QTest::newRow("season, episode, voice") << "Шоу"
                                                << "1"
                                                << "3"
                                                << "LostFilm"
                                                << "Шоу_S1_E3_LostFilm.mp4";
        // An episode counts only beside a season: here the 3 is dropped and the voice follows the
        // title directly.
        QTest::newRow("episode without season") << "Шоу"
                                                << ""
                                                << "3"
                                                << "A"
                                                << "Шоу_A.mp4";
        // The tab becomes an underscore, not a space, and neighbouring replacements are not
        // merged: U+0001 and the quote after it give two. A voice of one blank counts as no voice.
        QTest::newRow("control characters and quotes") << QString("a\tb\u0001\"c\"") << ""
                                                       << ""
                                                       << " "
                                                       << "a_b__c_.mp4";
    }
    void suggestedFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, season);
        QFETCH(QString, episode);
        QFETCH(QString, voice);
        QFETCH(QString, expected);
        // An empty cell stands for an absent value, so season and episode reach the function as
        // nullopt and not as a present but empty string.
        const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
        QCOMPARE(MovieDownloadManager::suggestedFileName(title, opt(season), opt(episode), voice), expected);
    }

    void totalBytes_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("total");
        QTest::newRow("content-range total")
            << QByteArray("bytes 100-999/1000") << QByteArray("900") << qint64(100) << 206 << qint64(1000);
        // Status 206 means the body is only the rest of the file, so the part already held is
        // added: 100 + 900 = 1000.
        QTest::newRow("206 length plus offset")
            << QByteArray() << QByteArray("900") << qint64(100) << 206 << qint64(1000);
        // With status 200 the body is the whole file, so the offset of 100 is ignored and the
        // total stays 900.
        QTest::newRow("200 length alone") << QByteArray() << QByteArray("900") << qint64(100) << 200 << qint64(900);
        // The star says the server does not know the total, so the length header decides.
        QTest::newRow("unknown total in range")
            << QByteArray("bytes 0-9/*") << QByteArray("10") << qint64(0) << 200 << qint64(10);
        // -1 is the answer for an unknown total, both when the headers are missing and when they
        // cannot be used.
        QTest::newRow("neither") << QByteArray() << QByteArray() << qint64(0) << 200 << qint64(-1);
        QTest::newRow("bad length") << QByteArray() << QByteArray("abc") << qint64(5) << 206 << qint64(-1);
        // Found by fuzzing: the sum used to overflow.
        QTest::newRow("length past the largest size")
            << QByteArray() << QByteArray("7777777777777777777") << qint64(3978709506094202880) << 206 << qint64(-1);
        // Added blindly, this would give 5 - 2 = 3, a believable but false total.
        QTest::newRow("negative length") << QByteArray("-2") << QByteArray("-2") << qint64(5) << 206 << qint64(-1);
    }
    void totalBytes()
    {
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, length);
        QFETCH(qint64, offset);
        QFETCH(int, status);
        QFETCH(qint64, total);
        QCOMPARE(MovieDownloadManager::parseTotalBytes(range, length, offset, status), total);
    }

    // The doubled backslashes are C++ escaping: the function receives one before each slash or u.
    // The hex digits are accepted in both cases, 002F and 002f.
    void decodeJsUrl()
    {
        QCOMPARE(MovieDownloadManager::decodeJsUrl(QStringLiteral("https:\\/\\/h.test\\u002Fa\\u002fb?x=1\\u0026y=2")),
            QStringLiteral("https://h.test/a/b?x=1&y=2"));
    }

    void entryValues()
    {
        auto e = DownloadEntry::create(QStringLiteral("42"), QStringLiteral("T"), std::nullopt, QStringLiteral("V"),
            QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("u"), QStringLiteral("/tmp/x.mp4"), std::nullopt,
            QStringLiteral("sid=1"));
        // The id joins movie, voice, season and episode with bars. Absent parts stay as empty
        // fields, so the number of bars is constant.
        QCOMPARE(e.id, QStringLiteral("42|V|2|5"));
        QCOMPARE(DownloadEntry::makeId(QStringLiteral("42"), QStringLiteral("V"), std::nullopt, std::nullopt),
            QStringLiteral("42|V||"));
        QCOMPARE(e.displaySubtitle(), QStringLiteral("V · S2 E5"));
        // With no total known yet there is no progress value at all, which callers must tell apart
        // from zero.
        QVERIFY(!e.progress());
        // 1005 of 2000 is 50.25 percent, shown as 50.
        e = e.copyWith({.bytesReceived = 1005, .totalBytes = 2000, .error = QStringLiteral("x")});
        QCOMPARE(e.progressPercent().value(), 50);
        // Fields not named in a copy keep their value: the total stays 2000 and the error stays
        // "x".
        e = e.copyWith({.bytesReceived = 1010});
        QCOMPARE(e.progressPercent().value(), 51); // 50.5 rounds away from zero
        QCOMPARE(e.error.value(), QStringLiteral("x"));
        // An unset error means "keep the old one", so removing it needs its own flag, and that
        // flag wins over an error given in the same call.
        QVERIFY(!e.copyWith({.error = QStringLiteral("y"), .clearError = true}).error);
        // 5000 of 2000 would be 2.5; progress is capped at 1.
        QCOMPARE(e.copyWith({.bytesReceived = 5000}).progress().value(), 1.0);

        // Keys in order, the cookie never written, and a round trip.
        const auto json = e.toJson();
        QStringList keys;
        for (const auto &[k, v] : json.items())
            keys << QString::fromStdString(k);
        QCOMPARE(keys.join(u','),
            QStringLiteral("id,movieId,movieTitle,poster,voice,season,episode,url,savePath,referer,"
                           "cookie,status,bytesReceived,totalBytes,speedBps,error,updatedAt,createdAt"));
        // The key is present with a null value. Indexing a const JSON object requires the key to
        // exist, which the comparison above has established.
        QVERIFY(json["cookie"].is_null());
        const auto back = DownloadEntry::fromJson(json);
        QCOMPARE(back.id, e.id);
        QCOMPARE(back.bytesReceived, e.bytesReceived);
        // Compared as instants in milliseconds, so the time zone form of the two values does not
        // matter.
        QCOMPARE(back.createdAt.toMSecsSinceEpoch(), e.createdAt.toMSecsSinceEpoch());
        QVERIFY(!back.cookie);
    }

    // How each state is kept in the list file and what a read makes of it: a paused download stays
    // paused; one waiting its turn is kept as started, as a running one is.
    void statusesAsStored_data()
    {
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<DownloadStatus>("readBack");
        QTest::newRow("downloading") << DownloadStatus::downloading << "downloading" << DownloadStatus::downloading;
        QTest::newRow("completed") << DownloadStatus::completed << "completed" << DownloadStatus::completed;
        QTest::newRow("failed") << DownloadStatus::failed << "failed" << DownloadStatus::failed;
        QTest::newRow("canceled") << DownloadStatus::canceled << "canceled" << DownloadStatus::canceled;
        QTest::newRow("paused") << DownloadStatus::paused << "paused" << DownloadStatus::paused;
        QTest::newRow("queued") << DownloadStatus::queued << "downloading" << DownloadStatus::downloading;
    }
    void statusesAsStored()
    {
        QFETCH(DownloadStatus, status);
        QFETCH(QString, stored);
        QFETCH(DownloadStatus, readBack);
        const DownloadEntry e = DownloadEntry::create(QStringLiteral("1"), QStringLiteral("Фильм"), std::nullopt,
            QStringLiteral("v"), std::nullopt, std::nullopt, QStringLiteral("https://dl.test/a.mp4"),
            QStringLiteral("/tmp/a.mp4"), std::nullopt, std::nullopt)
                                    .copyWith({.status = status, .bytesReceived = 10});
        const auto json = e.toJson();
        QCOMPARE(QString::fromStdString(json["status"].get<std::string>()), stored);
        QCOMPARE(DownloadEntry::fromJson(json).status, readBack);
    }

    void decodeListRules()
    {
        // Elements that are not objects are skipped, an unknown status reads as failed, and 12.9
        // is cut to 12, not rounded.
        const auto list = DownloadEntry::decodeList(
            R"([1, "x", {"id":"a","status":"resuming","bytesReceived":12.9}, {"id":"b","status":"completed"}])");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].status, DownloadStatus::failed);
        QCOMPARE(list[0].bytesReceived, qint64(12));
        QCOMPARE(list[1].status, DownloadStatus::completed);
        // Valid JSON that is not an array gives an empty list instead of an exception.
        QVERIFY(DownloadEntry::decodeList(R"({"id":"a"})").isEmpty());
        // "queued" is never written (a waiting download is a started one): read, it names nothing.
        const auto held = DownloadEntry::decodeList(R"([{"id":"p","status":"paused"},{"id":"q","status":"queued"}])");
        QCOMPARE(held[0].status, DownloadStatus::paused);
        QCOMPARE(held[1].status, DownloadStatus::failed);
        // Counts no 64-bit number can hold read as nothing counted (found by fuzzing).
        const auto huge = DownloadEntry::decodeList(R"([{"id":"h","bytesReceived":1e30,"totalBytes":-1e300}])");
        QCOMPARE(huge.size(), 1);
        QCOMPARE(huge[0].bytesReceived, qint64(0));
        QCOMPARE(huge[0].totalBytes, qint64(0));
        // A time whose local form has five digits of year could not be written back as read.
        const QDateTime before = QDateTime::currentDateTime();
        // This instant is 13:59 UTC on 1 January 10000, so it falls in year 10000 even twelve
        // hours west of UTC. The current time takes its place, hence the check between two clock
        // readings.
        const auto late = DownloadEntry::decodeList(R"([{"id":"t","updatedAt":"9999-12-31T23:59:59.999-14:00"}])");
        QVERIFY(late[0].updatedAt >= before && late[0].updatedAt <= QDateTime::currentDateTime());
        // A wrong type for a count, or broken JSON, throws, so a caller reading a damaged list has
        // to catch.
        QVERIFY_THROWS_EXCEPTION(std::exception, DownloadEntry::decodeList(R"([{"id":"a","totalBytes":"12"}])"));
        QVERIFY_THROWS_EXCEPTION(std::exception, DownloadEntry::decodeList("[{"));
    }
};

// No window is needed, so the application object is created without a GUI. The moc include below
// is required because a Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadRules)
#include "test_download_rules.moc"
