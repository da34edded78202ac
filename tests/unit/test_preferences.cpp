/*
 * Checks the preference store from defaults through typed values and secrets to the way its file
 * is written. A store is opened asynchronously and the tests wait for the result. Setters change
 * the value in memory at once, while the file follows later. Destroying the object writes what is
 * pending, so tests set values in an inner block or on a temporary and look at the file
 * afterwards; where the object stays alive they call flush(). In the file, each entry under
 * "values" carries its type next to its value.
 */
#include "core/async.h"
#include "data/prefs/preferences.h"
#include "test_files.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

using zyn::Preferences;

namespace {

Preferences::Options options(const TempHome &home)
{
    Preferences::Options o;
    o.storeFile = home.filePath(QStringLiteral("config/preferences.json"));
    o.keyFile = home.filePath(QStringLiteral("root/credentials.key"));
    // With the keyring off, the key is kept in keyFile, where the tests can check its permissions
    // or delete it.
    o.useKeyring = false;
    return o;
}

// Gives null when the store cannot be opened, with the reason in error. The caller owns the
// result, so a bare open(o); opens the store and closes it again within one statement.
std::unique_ptr<Preferences> open(const Preferences::Options &o, QString *error = nullptr)
{
    QString e;
    // The local string takes the message when the caller wants none, so open() is given a valid
    // pointer either way.
    auto p = zyn::waitFor(Preferences::open(o, error ? error : &e));
    return p;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsWhenAbsent()
    {
        TempHome home;
        auto p = open(options(home));
        QVERIFY(p);
        QCOMPARE(p->userKey(), QString());
        QCOMPARE(p->tvToken(), QString());
        // Unset values differ by kind: -1 for the server and the year, NaN for the rating, and no
        // value at all for the last category and channel.
        QCOMPARE(p->preferredTvServerId(), -1);
        QCOMPARE(p->minYear(), -1);
        // NaN is not equal even to itself, so it needs isnan() and not a comparison.
        QVERIFY(std::isnan(p->minRating()));
        QCOMPARE(p->getMinRatingString(), QString());
        QVERIFY(!p->hideFunDubbing() && !p->hideTelesync() && !p->hideNSFW());
        QVERIFY(!p->torrentMainSwitchEnabled() && !p->externalTvPlayerForAll());
        QVERIFY(p->pinnedTvChannelIds().isEmpty());
        QCOMPARE(p->lastTvCategoryId(), std::nullopt);
        QCOMPARE(p->lastTvChannelId(), std::nullopt);
    }

    // A positive finite rating is written with one decimal, so 7 gives "7.0". Zero, negative
    // values, NaN and infinity give an empty string.
    void minRatingString_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("seven") << 7.0 << "7.0";
        QTest::newRow("six and a half") << 6.5 << "6.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -1.5 << "";
        QTest::newRow("NaN") << std::nan("") << "";
        QTest::newRow("infinity") << HUGE_VAL << "";
    }
    void minRatingString()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        TempHome home;
        auto p = open(options(home));
        p->setMinRating(value);
        QCOMPARE(p->getMinRatingString(), text);
    }

    void valuesKeepTheirTypesAcrossReopen()
    {
        TempHome home;
        const auto o = options(home);
        {
            auto p = open(o);
            // JSON has no number for NaN, so it is stored as the text "nan", which the last check
            // of this test looks for in the file.
            p->setMinRating(std::nan(""));
            p->setMinYear(2000);
            p->setPreferredTvServerId(7);
            p->setHideNSFW(true);
            // The second 5 is dropped and the order of first appearance is kept, not sorted: 5, 3,
            // 5, 9 reads back as 5, 3, 9.
            p->setPinnedTvChannelIds({5, 3, 5, 9});
            p->setPlaylistIdsInOrder(QStringLiteral("3|1|2"));
            p->setLastTvChannel(2, 110);
        }
        auto p = open(o);
        QVERIFY(std::isnan(p->minRating()));
        QCOMPARE(p->minYear(), 2000);
        QCOMPARE(p->preferredTvServerId(), 7);
        QVERIFY(p->hideNSFW());
        QCOMPARE(p->pinnedTvChannelIds(), QList<qint64>({5, 3, 9}));
        QCOMPARE(p->lastTvCategoryId(), std::optional<qint64>(2));
        QCOMPARE(p->lastTvChannelId(), std::optional<qint64>(110));
        const QByteArray bytes = readFile(o.storeFile);
        QVERIFY(bytes.contains(R"("pinnedTvChannelIds")"));
        QVERIFY(bytes.contains(R"("value": "nan")"));
    }

    void pinnedIdsDropUnparsableAndDuplicates()
    {
        TempHome home;
        const auto o = options(home);
        // The file has to exist before open(), which is where the store reads it.
        writeFile(o.storeFile,
            R"({"version":1,"values":{"pinnedTvChannelIds":{"type":"list","value":["12","x","12","-3","4.5",""]}}})");
        auto p = open(o);
        // "x", "4.5" and the empty string are not whole numbers and the second "12" is a repeat,
        // so 12 and -3 remain. A negative id is kept.
        QCOMPARE(p->pinnedTvChannelIds(), QList<qint64>({12, -3}));
    }

    // The channel watched last is announced once per change and only when it changes; a stored
    // value that is no number reads as none.
    void lastTvChannelAnnouncesChangesOnly()
    {
        TempHome home;
        const auto o = options(home);
        writeFile(o.storeFile,
            R"({"version":1,"values":{"lastTvCategoryId":{"type":"text","value":"3"},)"
            R"("lastTvChannelId":{"type":"int","value":115}}})");
        auto p = open(o);
        // The stored type decides, not the look of the value: the text "3" is not read as the
        // number 3.
        QCOMPARE(p->lastTvCategoryId(), std::nullopt);
        QCOMPARE(p->lastTvChannelId(), std::optional<qint64>(115));
        int announced = 0;
        connect(p.get(), &Preferences::changed, this, [&announced] { ++announced; });
        // The channel is already 115, so the category going from none to 3 is the change announced
        // here. Category and channel are set in one call and share one signal.
        p->setLastTvChannel(3, 115);
        QCOMPARE(announced, 1);
        p->setLastTvChannel(3, 115);
        QCOMPARE(announced, 1);
        p->setLastTvChannel(3, 111);
        QCOMPARE(announced, 2);
        QCOMPARE(p->lastTvCategoryId(), std::optional<qint64>(3));
        QCOMPARE(p->lastTvChannelId(), std::optional<qint64>(111));
    }

    // The players' sound as stored: a level out of range, or no number, reads as full; the level
    // and the mute come back after a reopen, and setting the stored values again announces nothing.
    void playerSound_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::newRow("nothing stored") << QByteArray() << 100 << false;
        QTest::newRow("a level and the mute")
            << QByteArray(R"("playerVolume":{"type":"int","value":40},"playerMuted":{"type":"bool","value":true})")
            << 40 << true;
        // Zero is a valid level and must not be taken for a missing one.
        QTest::newRow("silent") << QByteArray(R"("playerVolume":{"type":"int","value":0})") << 0 << false;
        QTest::newRow("above full") << QByteArray(R"("playerVolume":{"type":"int","value":140})") << 100 << false;
        // A level below the range also reads as 100. It is not raised to the nearest bound, which
        // would leave the player silent.
        QTest::newRow("below silent") << QByteArray(R"("playerVolume":{"type":"int","value":-5})") << 100 << false;
        QTest::newRow("text") << QByteArray(R"("playerVolume":{"type":"text","value":"50"})") << 100 << false;
    }
    void playerSound()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, volume);
        QFETCH(bool, muted);
        TempHome home;
        const auto o = options(home);
        // A row holds only the entries, and the outer object is added here. An empty row writes no
        // file, which covers a first start.
        if (!stored.isEmpty())
            writeFile(o.storeFile, R"({"version":1,"values":{)" + stored + "}}");
        {
            auto p = open(o);
            QVERIFY(p);
            QCOMPARE(p->playerVolume(), volume);
            QCOMPARE(p->playerMuted(), muted);
            // Setting the level once before counting replaces a stored value such as 140, which
            // merely reads as 100. This first call may announce a change, so the counter is
            // connected after it.
            p->setPlayerVolume(volume);
            p->setPlayerMuted(muted);
            int announced = 0;
            connect(p.get(), &Preferences::changed, this, [&announced] { ++announced; });
            p->setPlayerVolume(volume);
            p->setPlayerMuted(muted);
            QCOMPARE(announced, 0);
            p->setPlayerVolume(70);
            p->setPlayerMuted(!muted);
            // The setter limits the level too: 250 reads back as 100.
            p->setPlayerVolume(250);
            QCOMPARE(p->playerVolume(), 100);
            // 30 differs from the level in each row, so finding it after the reopen proves that
            // the last value was written.
            p->setPlayerVolume(30);
        }
        auto again = open(o);
        QCOMPARE(again->playerVolume(), 30);
        QCOMPARE(again->playerMuted(), !muted);
    }

    void cleanupRunsOnce()
    {
        TempHome home;
        const auto o = options(home);
        writeFile(
            o.storeFile, R"({"version":1,"values":{"last_checked_update_version":{"type":"text","value":"20400"}}})");
        // The temporary is destroyed at the semicolon, so its changes are on disk before the next
        // line reads the file.
        open(o);
        QVERIFY(!readFile(o.storeFile).contains("last_checked_update_version"));
        QVERIFY(readFile(o.storeFile).contains("update_skip_session_only_v1"));

        // A value written after the clean-up is not touched by later starts.
        writeFile(o.storeFile, R"({"version":1,"values":{"update_skip_session_only_v1":{"type":"bool","value":true},
                                   "last_checked_update_version":{"type":"text","value":"20400"}}})");
        // The marker is already set in this file, so the clean-up is skipped and the entry
        // survives.
        open(o);
        QVERIFY(readFile(o.storeFile).contains("last_checked_update_version"));
    }

    void secretsNeverStoredInClear()
    {
        TempHome home;
        const auto o = options(home);
        const QString key = QStringLiteral("my-api-token-5b1f");
        const QString tv = QStringLiteral("tv-token-7d2a");
        {
            auto p = open(o);
            p->setUserKey(key);
            p->setTvToken(tv);
            QCOMPARE(p->userKey(), key);
        }
        const QByteArray bytes = readFile(o.storeFile);
        // The names of the entries stay readable in the file; only the values are sealed.
        QVERIFY(bytes.contains("userKey2") && bytes.contains("tvToken"));
        QVERIFY(!bytes.contains(key.toUtf8()) && !bytes.contains(tv.toUtf8()));
        // 0x0077 covers the rights of group and others, and none of them may be set on the key
        // file.
        QCOMPARE(QFile::permissions(o.keyFile) & 0x0077, QFileDevice::Permissions());

        auto p = open(o);
        QCOMPARE(p->userKey(), key);
        QCOMPARE(p->tvToken(), tv);
        // Setting an empty secret removes its entry instead of storing a sealed empty string, as
        // the file shows after the flush.
        p->setUserKey(QString());
        QCOMPARE(p->userKey(), QString());
        QVERIFY(p->flush());
        QVERIFY(!readFile(o.storeFile).contains("userKey2"));
    }

    void plainLegacySecretIsProtected()
    {
        TempHome home;
        const auto o = options(home);
        writeFile(o.storeFile, R"({"version":1,"values":{"userKey2":{"type":"text","value":"legacy-plain-key"}}})");
        auto p = open(o);
        // A secret found in clear is accepted as it is. No setter is called in this test, so the
        // sealed form on disk comes from opening or reading the store.
        QCOMPARE(p->userKey(), QStringLiteral("legacy-plain-key"));
        QVERIFY(p->flush());
        const QByteArray bytes = readFile(o.storeFile);
        QVERIFY(bytes.contains("userKey2"));
        QVERIFY(!bytes.contains("legacy-plain-key"));
    }

    void valueSealedUnderLostKeyReadsAsSignedOutButIsKept()
    {
        TempHome home;
        const auto o = options(home);
        open(o)->setUserKey(QStringLiteral("sealed-key-0001"));
        const QByteArray before = readFile(o.storeFile);
        // Without the key file the stored value cannot be unsealed any more. The store must still
        // open, with the secret reading as empty, and the sealed entry must stay in the file.
        QFile::remove(o.keyFile);
        auto p = open(o);
        QVERIFY(p);
        QCOMPARE(p->userKey(), QString());
        QCOMPARE(readFile(o.storeFile), before);
    }

    void damagedStoreFailsAndIsLeftAlone()
    {
        TempHome home;
        const auto o = options(home);
        writeFile(o.storeFile, "{not json");
        QString error;
        // A file that does not parse makes open() return null. Starting with defaults instead
        // would risk writing them over what is left of the user's values.
        QVERIFY(!open(o, &error));
        QVERIFY(error.contains(o.storeFile));
        QCOMPARE(readFile(o.storeFile), QByteArray("{not json"));
    }

    // Typing in a number field changes a preference at every key: the file is written off the
    // caller's thread, a burst ends with its last value on disk, and a reader never meets a torn file.
    void burstOfChangesLandsWholeWithTheLastValue()
    {
        TempHome home;
        const auto o = options(home);
        // The flag and the counters are shared between the reader thread and the test, so they are
        // atomic.
        std::atomic<bool> stop {false};
        std::atomic<int> wholeReads {0};
        std::atomic<int> tornReads {0};
        std::thread reader([&] {
            while (!stop) {
                QFile f(o.storeFile);
                // The file does not exist until the first write lands, so a failed open counts
                // neither as a whole read nor as a torn one.
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = f.readAll();
                // A file cut short does not parse and gives a null document, for which isObject()
                // is false.
                if (QJsonDocument::fromJson(bytes).isObject())
                    ++wholeReads;
                else
                    ++tornReads;
            }
        });
        {
            auto p = open(o);
            // The last round has i = 3000, which leaves 1000 + 3000 = 4000 for the year and 3000 /
            // 100.0 = 30.0 for the rating, the values expected after the reopen.
            for (int i = 0; i <= 3000; ++i) {
                p->setMinYear(1000 + i);
                p->setMinRating(i / 100.0);
                // Read back at once, whatever the disk is doing.
                QCOMPARE(p->minYear(), 1000 + i);
            }
        } // a normal exit: the preferences go, and their last values land first
        // The reader has met the file at least once before it stops.
        QTRY_VERIFY(wholeReads.load() > 0);
        // The flag has to be set before join(), or the reader would loop for ever. After join()
        // its counts are final.
        stop = true;
        reader.join();
        QCOMPARE(tornReads.load(), 0);
        auto p = open(o);
        QCOMPARE(p->minYear(), 4000);
        QCOMPARE(p->minRating(), 30.0);
    }

    void unwritableStoreKeepsValuesAndSaysSo()
    {
        TempHome home;
        auto o = options(home);
        auto p = open(o);
        QVERIFY(p);
        // Nothing may be left pending when the folder is replaced, so that the failing flush below
        // is due to the new value.
        QVERIFY(p->flush());
        // The store's folder is replaced by a file: no write can succeed any more.
        const QString folder = home.filePath(QStringLiteral("config"));
        // The file need not exist at this point, so a failed remove() is accepted when there was
        // nothing to remove.
        QVERIFY(QFile::remove(o.storeFile) || !QFile::exists(o.storeFile));
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "not a folder");
        p->setHideNSFW(true);
        // The value holds in memory although it cannot be written; flush() returning false is how
        // the caller learns of it.
        QVERIFY(p->hideNSFW());
        QVERIFY(!p->flush());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
