/*
 * Checks how TV channel records are read from JSON, written back and copied, and how a play
 * address is built from a template, a server and two tokens. Most tests are tables: a slot ending
 * in _data fills the rows and its partner runs once for each. Record tests go through channel(),
 * so they exercise the conversions in fromJson. Address tests pass their own clock where the exact
 * time matters, and one test reads the tokens and the preferred server from real preferences
 * opened in a temporary home.
 */
#include "data/dto/account_records.h"
#include "data/dto/player_info.h"
#include "data/dto/tv_records.h"
#include "data/prefs/preferences.h"
#include "json_fixture.h"
#include "player/hls_utils.h"
#include "player/tv_url_utils.h"

#include "test_env.h"

#include <QTest>

using namespace zyn;
using namespace Qt::Literals::StringLiterals;

// The class comes first: moc stops reading at the URLs in the tables below.
class TestTvRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds a table by the slot's name plus "_data". Renaming one half of a pair leaves
    // QFETCH without data.
    void online_data();
    void online();
    void hasTvProgram_data();
    void hasTvProgram();
    void currentProgramme_data();
    void currentProgramme();
    void channelRoundTrip();
    void copyWithRebuildsTheGuide();
    void programmeTimes();
    void streamAddress_data();
    void streamAddress();
    void pastMomentReadsTheClockOnEveryCall();
    void streamAddressFromStoredPreferences();
    void playDirectory_data();
    void playDirectory();
    void unresolved_data();
    void unresolved();
    void hls_data();
    void hls();
};

namespace {

// Builds the channel from text, as received data would, so that tests see fromJson's conversions
// and not fields filled by hand.
TvChannel channel(const QByteArray &text)
{
    return TvChannel::fromJson(parsed(text));
}

// The query is there to be dropped: expected addresses end in video.m3u8 without x=1. The number
// after /play/ matters too, because empty tokens are recognised by their place behind it.
const QString kTemplate = u"http://{server}/play/12/{user_token}/{tv_token}/video.m3u8?x=1"_s;

// Gives a list with one server. A null domain still produces a server entry, so a caller that
// wants no player information has to pass a null pointer instead.
PlayerInfo playerInfoWithServer(const QString &domain)
{
    PlayerInfo info;
    info.servers = {TvServer {35, u"main"_s, domain}};
    return info;
}

} // namespace

void TestTvRecords::online_data()
{
    // The field is compared as text and in exact case. JSON true becomes "true" and counts as
    // online, while the number 1 becomes "1" and does not.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("online");
    QTest::newRow("true") << QByteArray(R"({"online": "true"})") << true;
    QTest::newRow("append") << QByteArray(R"({"online": "append"})") << true;
    QTest::newRow("JSON true has the text true") << QByteArray(R"({"online": true})") << true;
    QTest::newRow("capitals") << QByteArray(R"({"online": "TRUE"})") << false;
    QTest::newRow("one") << QByteArray(R"({"online": 1})") << false;
    QTest::newRow("absent") << QByteArray("{}") << false;
}

void TestTvRecords::online()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, online);
    QCOMPARE(channel(json).isOnline(), online);
}

void TestTvRecords::hasTvProgram_data()
{
    // One sign is enough: a guide id that is not blank, an entry in past or future, or a current
    // programme. The entries may be empty objects, as the {} rows show.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("has");
    QTest::newRow("guide id") << QByteArray(R"({"tvg-id": "ch1"})") << true;
    QTest::newRow("numeric guide id") << QByteArray(R"({"tvg-id": 5})") << true;
    QTest::newRow("one future programme") << QByteArray(R"({"future": [{"title": "x"}]})") << true;
    QTest::newRow("past programme") << QByteArray(R"({"tvg-id": "  ", "past": [{}]})") << true;
    QTest::newRow("current programme") << QByteArray(R"({"current": {}})") << true;
    QTest::newRow("blank guide id, nothing else")
        << QByteArray(R"({"tvg-id": " \t", "past": [], "future": []})") << false;
    // An explicit null counts as no current programme, the same as a missing key.
    QTest::newRow("nothing") << QByteArray(R"({"current": null})") << false;
}

void TestTvRecords::hasTvProgram()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, has);
    QCOMPARE(channel(json).hasTvProgram(), has);
}

void TestTvRecords::currentProgramme_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("past");
    QTest::newRow("null") << QByteArray(R"({"current": null})") << false << 0;
    QTest::newRow("missing") << QByteArray("{}") << false << 0;
    // Anything but null or a missing key gives a programme. A value that is no object yields one
    // with default fields, not an error.
    QTest::newRow("number: an empty programme") << QByteArray(R"({"current": 5})") << true << 0;
    // Text that looks like an array is not parsed a second time, so the list stays empty.
    QTest::newRow("past as text") << QByteArray(R"({"past": "[{}]"})") << false << 0;
    // Elements of the wrong type are kept as entries, so the count is 3 and not 1.
    QTest::newRow("past elements that are no objects") << QByteArray(R"({"past": [1, "a", {}]})") << false << 3;
}

void TestTvRecords::currentProgramme()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(int, past);
    const TvChannel c = channel(json);
    QCOMPARE(c.current.has_value(), present);
    // Dereferencing an empty optional is undefined, so the rows without a programme must stop
    // short of this comparison.
    if (present)
        QCOMPARE(*c.current, TvProgram {});
    QCOMPARE(c.past.size(), past);
}

void TestTvRecords::channelRoundTrip()
{
    // Types are mixed on purpose: the id is text and becomes 101, the guide id is a number and
    // becomes "1001", timeshift "1" becomes true and a stop time of 5 becomes "5".
    const TvChannel c = channel(R"({
        "id": "101", "name": "Первый", "logo": "https://img.example/1.png", "url": " http://{server}/play/1/{user_token}/{tv_token}/video.m3u8 ",
        "online": "append", "tvg-id": 1001, "timeshift": "1",
        "past": [{"title": "Новости", "start": "2024-03-05 10:00:00", "stop": "2024-03-05 10:30:00", "jumpto": "video.m3u8?utc=1709622000"}],
        "current": {"title": "Фильм", "start": "2024-03-05 10:30:00", "stop": 5, "jumpto": "video.m3u8"},
        "future": [{"title": "Погода", "start": "2024-03-05 12:00:00"}]})");
    QCOMPARE(c.id, qint64(101));
    QCOMPARE(c.rawTvProgramString, u"1001"_s);
    QVERIFY(c.timeshift);
    QCOMPARE(c.url, u" http://{server}/play/1/{user_token}/{tv_token}/video.m3u8 "_s); // kept as received
    QCOMPARE(c.current->stopText, u"5"_s);
    // Null and not just empty: this is how a missing key is told apart, and toJson relies on the
    // difference to leave the key out.
    QVERIFY(c.future[0].jumpto.isNull());

    const Json written = c.toJson();
    QStringList keys;
    for (const auto &[key, value] : written.items())
        keys << QString::fromStdString(key);
    // The order is part of the check. These keys are not alphabetical, so the JSON type has to
    // keep the order in which toJson inserts them.
    QCOMPARE(keys,
        QStringList({u"id"_s, u"name"_s, u"logo"_s, u"url"_s, u"online"_s, u"tvg-id"_s, u"timeshift"_s, u"past"_s,
            u"current"_s, u"future"_s}));
    QVERIFY(!written["future"][0].contains("jumpto")); // written only when present
    QCOMPARE(TvChannel::fromJson(written), c);

    const TvChannel bare = channel("{}");
    // Unlike jumpto, a missing current programme is still written, as null. Reading it back gives
    // an empty optional again, so the round trip holds.
    QVERIFY(bare.toJson()["current"].is_null());
    QCOMPARE(TvChannel::fromJson(bare.toJson()), bare);
    // The text id "3" comes out as a number, the unknown key x is dropped, and the Cyrillic name
    // is written as plain UTF-8 without escapes.
    QCOMPARE(TvChannelCategory::fromJson(parsed(R"({"id": "3", "name": "Кино", "x": 1})")).toJson().dump(),
        std::string(R"({"id":3,"name":"Кино"})"));
}

void TestTvRecords::copyWithRebuildsTheGuide()
{
    const TvChannel c = channel(R"({"id": 1, "name": "A", "online": "true", "timeshift": true, "tvg-id": "old",
                                    "past": [{"title": "p"}], "current": {"title": "c"}, "future": [{"title": "f"}]})");
    const QList<TvProgram> past {TvProgram {u"p2"_s, u""_s, u""_s, QString()}};
    const TvProgram now {u"now"_s, u""_s, u""_s, u"video.m3u8"_s};

    // Both lists are replaced even when the new one is empty, so the old future entry disappears.
    // The current programme and the guide id are not passed here and stay as they were.
    TvChannel kept = c.copyWith(past, {});
    QCOMPARE(kept.past, past);
    QVERIFY(kept.future.isEmpty());
    QCOMPARE(kept.current, c.current);
    QCOMPARE(kept.rawTvProgramString, u"old"_s);
    QCOMPARE(kept.name, c.name);
    QVERIFY(kept.isOnline() && kept.timeshift);

    QCOMPARE(c.copyWith({}, {}, now).current, std::optional(now));
    // The clear flag wins over a programme passed in the same call. It is needed because passing
    // no programme means "keep the old one".
    QCOMPARE(c.copyWith({}, {}, now, /*clearCurrent=*/true).current, std::nullopt);
    QCOMPARE(c.copyWith({}, {}, std::nullopt, true).current, std::nullopt);
    QCOMPARE(c.copyWith({}, {}, std::nullopt, false, u"new"_s).rawTvProgramString, u"new"_s);
}

void TestTvRecords::programmeTimes()
{
    const TvProgram p = TvProgram::fromJson(parsed(R"({"start": "2024-03-05 10:00:00", "stop": "later"})"));
    // The text carries no zone and is read as local time, so the test gives the same result in any
    // time zone.
    QCOMPARE(p.start(), QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime));
    // Text that is no date gives an invalid QDateTime. Callers have to test isValid() before using
    // it.
    QVERIFY(!p.stop().isValid());
    QCOMPARE(p.startText, u"2024-03-05 10:00:00"_s);
}

void TestTvRecords::streamAddress_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("server"); // null: no player information
    QTest::addColumn<QString>("storedKey"); // "userKey2"; null: not stored
    QTest::addColumn<QString>("storedTv"); // "tvToken"; null: not stored
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("userKey"); // the account's key
    QTest::addColumn<QString>("userTv"); // the account's TV token; null: none
    QTest::addColumn<QString>("jumpto");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("unresolved");
    // A null string, which differs from u""_s in these columns: null stands for "not there", an
    // empty text for a value that is present but blank.
    const QString none;

    // Shows the ordinary path: placeholders filled, http raised to https, the template's query
    // dropped and no utc added for offset 0.
    QTest::newRow("live") << kTemplate << u"srv1"_s << u"u"_s << u"t"_s << false << none << none << none << 0
                          << u"https://srv1/play/12/u/t/video.m3u8"_s << false;
    // The placeholder is replaced by nothing rather than left standing. The gap shows as an empty
    // host, which the placeholder check has to recognise.
    QTest::newRow("no server") << kTemplate << none << u"u"_s << u"t"_s << false << none << none << none << 0
                               << u"https:///play/12/u/t/video.m3u8"_s << true;
    QTest::newRow("empty server text") << kTemplate << u""_s << u"u"_s << u"t"_s << false << none << none << none << 0
                                       << u"https:///play/12/u/t/video.m3u8"_s << true;
    // Here the gap is the empty path part in "u//", again reported as unresolved.
    QTest::newRow("no TV token") << kTemplate << u"srv1"_s << u"u"_s << none << false << none << none << none << 0
                                 << u"https://srv1/play/12/u//video.m3u8"_s << true;
    // For the TV token the account comes first and the stored one is the fallback. Spaces around
    // either are trimmed.
    QTest::newRow("account TV token before stored")
        << kTemplate << u"srv1"_s << u"u"_s << u"stored"_s << true << u"acc"_s << u" mine "_s << none << 0
        << u"https://srv1/play/12/u/mine/video.m3u8"_s << false;
    QTest::newRow("stored TV token when the account has none")
        << kTemplate << u"srv1"_s << none << u" stored "_s << true << u"acc"_s << none << none << 0
        << u"https://srv1/play/12/acc/stored/video.m3u8"_s << false;
    // The order is the reverse of the TV token's: the stored user key wins and the account's key
    // is used when nothing is stored.
    QTest::newRow("stored key before the account's")
        << kTemplate << u"srv1"_s << u" key "_s << u"t"_s << true << u"acc"_s << none << none << 0
        << u"https://srv1/play/12/key/t/video.m3u8"_s << false;
    // The base has no closing slash and the target brings its own, so exactly one may end up
    // between them. The target's query is kept.
    QTest::newRow("jump target with a slash")
        << u"http://srv/stream"_s << none << none << none << false << none << none << u" /video.m3u8?utc=1709622000 "_s
        << 0 << u"https://srv/stream/video.m3u8?utc=1709622000"_s << false;
    // A jump target overrides the offset: although -60 lies in the past, no utc is added.
    QTest::newRow("relative jump target")
        << kTemplate << u"s"_s << u"u"_s << u"t"_s << false << none << none << u"archive/a.m3u8"_s << -60
        << u"https://s/play/12/u/t/archive/a.m3u8"_s << false;
    // A full address replaces the template altogether, but is still raised from http to https.
    QTest::newRow("complete jump target")
        << u"https://a/b/video.m3u8"_s << none << none << none << false << none << none
        << u"http://other.example/x.m3u8"_s << 0 << u"https://other.example/x.m3u8"_s << false;
    // With the test's clock fixed at 1700000000, an offset of -20 gives utc=1699999980.
    QTest::newRow("past moment") << kTemplate << u"s"_s << u"u"_s << u"t"_s << false << none << none << none << -20
                                 << u"https://s/play/12/u/t/video.m3u8?utc=1699999980"_s << false;
    // A blank jump target counts as none, and a positive offset adds no utc, so the result is the
    // plain live address.
    QTest::newRow("future offset is live") << kTemplate << u"s"_s << u"u"_s << u"t"_s << false << none << none
                                           << u"  "_s << 30 << u"https://s/play/12/u/t/video.m3u8"_s << false;
    // The template does not name video.m3u8, so all of it is taken as the directory and the
    // playlist name is appended. {start} stays in the address, which is therefore unresolved.
    QTest::newRow("start is never filled")
        << u" https://{server}/p/{start}/index.m3u8 "_s << u"s"_s << none << none << false << none << none << none << 0
        << u"https://s/p/{start}/index.m3u8/video.m3u8"_s << true;
    // The playlist name is found in any letter case and replaced by the lower-case one, while an
    // upper-case scheme is left as it is and not raised to https.
    QTest::newRow("upper-case playlist name") << u"HTTP://s/live/VIDEO.M3U8?t=1"_s << none << none << none << false
                                              << none << none << none << 0 << u"HTTP://s/live/video.m3u8"_s << false;
}

void TestTvRecords::streamAddress()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, server);
    QFETCH(QString, storedKey);
    QFETCH(QString, storedTv);
    QFETCH(bool, signedIn);
    QFETCH(QString, userKey);
    QFETCH(QString, userTv);
    QFETCH(QString, jumpto);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(bool, unresolved);

    const PlayerInfo info = playerInfoWithServer(server);
    UserDto user;
    user.userKey = userKey;
    user.tvToken = userTv;
    // No server has the id -1, so nothing is preferred and the single server in the list is taken.
    const TvStreamSettings settings {.preferredTvServerId = -1, .tvToken = storedTv, .userKey = storedKey};
    // The fixed clock makes the utc values in the table exact. The account is passed as a null
    // pointer unless the row is signed in, whatever its key columns hold.
    const QString address = formatTvStreamUrl(jumpto, server.isNull() ? nullptr : &info, settings, urlTemplate,
        signedIn ? &user : nullptr, offset, [] { return qint64(1700000000); });
    QCOMPARE(address, expected);
    QCOMPARE(tvUrlHasUnresolvedPlaceholders(address), unresolved);
}

void TestTvRecords::pastMomentReadsTheClockOnEveryCall()
{
    qint64 now = 1000;
    // Each reading moves the clock on by 5. The first call sees 1005 and gives 985, the second
    // sees 1010 and gives 990; a cached time or a second reading within one call would change
    // these numbers.
    const UnixClock clock = [&now] { return now += 5; };
    QCOMPARE(_resolvePlaylist(u"https://s/c/"_s, QString(), -20, clock), u"https://s/c/video.m3u8?utc=985"_s);
    QCOMPARE(_resolvePlaylist(u"https://s/c/"_s, QString(), -20, clock), u"https://s/c/video.m3u8?utc=990"_s);

    // Without a clock: the system's, in whole seconds.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // This base lacks the closing slash that the calls above had, so the expected prefix also
    // shows that one is added.
    const QString address = _resolvePlaylist(u"https://s/c"_s, QString(), -20);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QString prefix = u"https://s/c/video.m3u8?utc="_s;
    QVERIFY(address.startsWith(prefix));
    const qint64 utc = address.mid(prefix.size()).toLongLong();
    // The second may change between the readings, so the result is checked against a range from
    // before to after.
    QVERIFY2(utc >= before - 20 && utc <= after - 20, qPrintable(address));
}

void TestTvRecords::streamAddressFromStoredPreferences()
{
    TempHome home;
    Preferences::Options o;
    o.storeFile = home.filePath(u"config/preferences.json"_s);
    o.keyFile = home.filePath(u"root/credentials.key"_s);
    // Keeps the test off the desktop's keyring, so the credentials depend on the key file in the
    // temporary home.
    o.useKeyring = false;
    QString error;
    auto prefs = QCoro::waitFor(Preferences::open(o, &error));
    QVERIFY2(prefs, qPrintable(error));
    prefs->setUserKey(u"stored-key"_s);
    prefs->setTvToken(u"stored-tv"_s);
    // Picks the second server in the list. Falling back to the first would give s35 in the
    // address.
    prefs->setPreferredTvServerId(8);
    PlayerInfo info;
    info.servers = {TvServer {35, u"a"_s, u"s35"_s}, TvServer {8, u"b"_s, u"s8"_s}};
    UserDto user;
    user.userKey = u"account-key"_s;
    QCOMPARE(formatTvStreamUrl(QString(), &info, *prefs, kTemplate, &user),
        u"https://s8/play/12/stored-key/stored-tv/video.m3u8"_s);
    // Clearing the stored key brings the account's key into use on the next call, while the stored
    // TV token stays, because the account has none.
    prefs->setUserKey(QString());
    QCOMPARE(formatTvStreamUrl(QString(), &info, *prefs, kTemplate, &user),
        u"https://s8/play/12/account-key/stored-tv/video.m3u8"_s);
}

void TestTvRecords::playDirectory_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("directory");
    // Everything from the playlist name to the end is cut, the query included, and the slash
    // before it is kept.
    QTest::newRow("playlist with query") << u"https://h/p/video.m3u8?token=x"_s << u"https://h/p/"_s;
    QTest::newRow("any letter case") << u"https://h/Video.M3U8"_s << u"https://h/"_s;
    // The cut starts at the first playlist name, so a later one goes with the rest.
    QTest::newRow("first match") << u"a/video.m3u8/b/video.m3u8"_s << u"a/"_s;
    QTest::newRow("dot is literal") << u"https://h/videoXm3u8"_s << u"https://h/videoXm3u8/"_s;
    // The part cut off must reach the end of the text without crossing a line break. The first
    // name is therefore passed over and the second one is cut.
    QTest::newRow("line break after the first") << u"a/video.m3u8\nb/video.m3u8?x"_s << u"a/video.m3u8\nb/"_s;
    QTest::newRow("ends in a slash") << u"https://h/p/"_s << u"https://h/p/"_s;
    QTest::newRow("no slash") << u"https://h/p"_s << u"https://h/p/"_s;
    // A missing closing slash is added without looking at what stands before it, so empty input
    // gives "/" and not an empty text.
    QTest::newRow("empty") << u""_s << u"/"_s;
}

void TestTvRecords::playDirectory()
{
    QFETCH(QString, address);
    QFETCH(QString, directory);
    QCOMPARE(tvPlayDirectory(address), directory);
}

void TestTvRecords::unresolved_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("unresolved");
    QTest::newRow("complete") << u"https://h/play/12/u/t/video.m3u8"_s << false;
    QTest::newRow("{server}") << u"https://{server}/x"_s << true;
    QTest::newRow("{tv_token}") << u"https://h/{tv_token}"_s << true;
    QTest::newRow("{user_token}") << u"https://h/{user_token}"_s << true;
    QTest::newRow("{start}") << u"https://h/{start}"_s << true;
    QTest::newRow("empty host") << u"https:///play"_s << true;
    QTest::newRow("scheme only at the end") << u"x http://"_s << true;
    // The search covers the whole address, so an empty host in a query value also counts.
    QTest::newRow("empty host inside") << u"https://a/?next=http:///b"_s << true;
    QTest::newRow("HTTPS in capitals is not matched") << u"HTTPS:///x"_s << false;
    QTest::newRow("other scheme") << u"ftp:///x"_s << false;
    // Templates put the user token and the TV token right behind /play/ and a number. An empty
    // part in either place means that a token was missing.
    QTest::newRow("empty user token") << u"https://h/play/12//t/video.m3u8"_s << true;
    QTest::newRow("empty TV token") << u"https://h/play/12/u//video.m3u8"_s << true;
    QTest::newRow("both tokens empty") << u"https://h/play/12///video.m3u8"_s << true;
    // Just the two token places are examined; a double slash after them is left alone. The next
    // two rows show that the number after /play/ is required as well.
    QTest::newRow("empty part further on") << u"https://h/play/12/u/t//video.m3u8"_s << false;
    QTest::newRow("double slash without number") << u"https://h/play/x//"_s << false;
    QTest::newRow("double slash elsewhere") << u"https://h/p//video.m3u8"_s << false;
}

void TestTvRecords::unresolved()
{
    QFETCH(QString, address);
    QFETCH(bool, unresolved);
    QCOMPARE(tvUrlHasUnresolvedPlaceholders(address), unresolved);
}

void TestTvRecords::hls_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hls");
    QTest::newRow("capitals") << u"https://h/LIVE.M3U8"_s << true;
    QTest::newRow("with query") << u"https://h/video.m3u8?utc=1"_s << true;
    QTest::newRow("mp4") << u"https://h/file.mp4"_s << false;
    // The dot belongs to the match, so a path that merely ends in m3u8 is not taken for a
    // playlist.
    QTest::newRow("no dot") << u"https://h/m3u8"_s << false;
}

void TestTvRecords::hls()
{
    QFETCH(QString, address);
    QFETCH(bool, hls);
    QCOMPARE(isHlsUrl(address), hls);
}

QTEST_GUILESS_MAIN(TestTvRecords)
#include "test_tv_records.moc"
