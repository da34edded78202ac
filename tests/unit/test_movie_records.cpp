/*
 * Pins down how JSON from the service turns into MovieDto and the records nested in it, how those
 * are written back, and how the list codecs, pages and categories behave. Text is turned into Json
 * by parsed(), read by a fromJson() and compared field by field or as whole records. The slots
 * ending in _data fill a table, and Qt Test runs the slot of the same name once per row.
 * kFullTitle feeds several tests, so a change to it shifts the expected values in them together.
 */
#include "data/dto/category.h"
#include "data/dto/movie_dto.h"
#include "json_fixture.h"

#include <QJSEngine>
#include <QMetaProperty>
#include <QTest>

using namespace zyn;
using namespace Qt::Literals::StringLiterals;

// The class comes first: moc stops reading at the URLs inside the raw-string fixtures below.
class TestMovieRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fields_data();
    void fields();
    void lists_data();
    void lists();
    void playerUrls_data();
    void playerUrls();
    void brokenPlayerUrlsFailsTheTitleAndThePage();
    void fullTitleReadsEveryField();
    void roundTripKeepsWrittenFields();
    void titleKnownOnlyById();
    void copyWithChangesOnlyGivenFields();
    void listCodecs_data();
    void listCodecs();
    void listCodecsWriteCompactAndReadBack();
    void categories_data();
    void categories();
    void recordsReadableFromScript();
};

namespace {

// A title with every field the service sends, in several of their shapes.
const QByteArray kFullTitle = R"({
  "id": 4242, "title": "Фильм", "title_en": "Film", "year": 2021, "genres": "драма",
  "country": "Россия", "season": "2", "series": "8", "poster": "https://img.example/p.webp",
  "age": "16+", "duration": "120 мин.", "overl_rating": 7.0, "zyn_rating": "8.1",
  "kp_rating": 7, "imdb_rating": "6.9", "tmdb_rating": null, "collapseQuality": "FHD",
  "collapse_id": 99, "zyn_votes": 10, "kinopoisk_votes": "1 000", "imdb_votes": null,
  "tmdb_votes": "5", "description": "Описание", "premiereRussia": "2021-01-01",
  "premiere_world": "2020-12-31",
  "actors": [{"id": 1, "name": "Актёр", "poster": "https://img.example/a.jpg"}, 7],
  "actorsDubbing": [{"id": "2", "name": "Голос"}],
  "directors": [{"id": 3, "name": "Режиссёр", "poster": null}], "scenario": [], "producer": [],
  "operator": [{"id": 4, "name": "Оператор"}], "composer": {"id": 5},
  "sequels": [{"id": "77", "title": "Продолжение", "genres": "драма", "overl_rating": 6.5, "poster": "p"}],
  "canceled": null, "series_canceled": "yes", "finished": false, "series_finished": true,
  "nextEpisode": "скоро", "lgbt": "0", "adver": 1,
  "seasons": [{"season": 1, "series": [{"episode": 1, "title": "Пилот", "date": "2021-01-01"}, {}]}, {}],
  "watchedTimestamp": "1700000000000",
  "playerUrls": {"iframe_url": "https://v.example/e/1", "voiceActing": ["Дубляж", null]},
  "torrents": [{"Link": "magnet:?xt=urn:btih:abc", "Size": 1.5}]
})";

// The keys of MovieDto::toJson, in order.
const QStringList kMovieKeys
    = {u"id"_s, u"title"_s, u"title_en"_s, u"year"_s, u"genres"_s, u"country"_s, u"season"_s, u"series"_s, u"poster"_s,
        u"age"_s, u"duration"_s, u"overl_rating"_s, u"zyn_rating"_s, u"kp_rating"_s, u"imdb_rating"_s, u"tmdb_rating"_s,
        u"collapse_quality"_s, u"collapse_id"_s, u"zyn_votes"_s, u"kinopoisk_votes"_s, u"imdb_votes"_s, u"tmdb_votes"_s,
        u"description"_s, u"premiere_russia"_s, u"premiere_world"_s, u"actors"_s, u"actors_dubl"_s, u"directors"_s,
        u"scenario"_s, u"producer"_s, u"operator"_s, u"composer"_s, u"sequels"_s, u"canceled"_s, u"series_canceled"_s,
        u"finished"_s, u"series_finished"_s, u"next_episode"_s, u"lgbt"_s, u"adver"_s, u"seasons"_s};

// Keeps the order in which the object yields its keys, so comparing with kMovieKeys checks order
// as well as presence. That list starts id, title, title_en, year; a Json type that sorted its
// keys would fail.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

// A gadget property by name; a null QString property stays distinguishable from "".
QVariant propertyOf(const MovieDto &m, const char *name)
{
    const QMetaObject &mo = MovieDto::staticMetaObject;
    const int index = mo.indexOfProperty(name);
    // QVERIFY contains a plain return and cannot be used in a function that returns a value, so a
    // misspelled property name aborts the run here.
    if (index < 0)
        qFatal("no property %s", name);
    return mo.property(index).readOnGadget(&m);
}

// An invalid QVariant, which is not the same as a QVariant holding a null QString; fields() takes
// it as the sign to test for null.
const QVariant kNullText; // expected: a null text

} // namespace

void TestMovieRecords::fields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("integer id as text") << QByteArray(R"({"id": 123})") << QByteArray("id") << QVariant(u"123"_s);
    // Two kinds of text field: title and id fall back to an empty text, titleEnglish to a null
    // one. titleKnownOnlyById() lists which field is which.
    QTest::newRow("null title is empty") << QByteArray(R"({"title": null})") << QByteArray("title") << QVariant(u""_s);
    QTest::newRow("absent id is empty") << QByteArray("{}") << QByteArray("id") << QVariant(u""_s);
    QTest::newRow("absent optional is null") << QByteArray("{}") << QByteArray("titleEnglish") << kNullText;
    // The text keeps the way the number was written: 7 gives 7, while 7.0 keeps its fraction and
    // equals the text form 7.0.
    QTest::newRow("rating integer") << QByteArray(R"({"overl_rating": 7})") << QByteArray("rating") << QVariant(u"7"_s);
    QTest::newRow("rating float 7.0") << QByteArray(R"({"overl_rating": 7.0})") << QByteArray("rating")
                                      << QVariant(u"7.0"_s);
    QTest::newRow("rating text 7.0") << QByteArray(R"({"overl_rating": "7.0"})") << QByteArray("rating")
                                     << QVariant(u"7.0"_s);
    QTest::newRow("boolean as text") << QByteArray(R"({"year": true})") << QByteArray("year") << QVariant(u"true"_s);
    // A null first key counts as absent, so the second key decides; in the next row false is a
    // real value and stops the search.
    QTest::newRow("canceled null, series_canceled true")
        << QByteArray(R"({"canceled": null, "series_canceled": true})") << QByteArray("canceled") << QVariant(true);
    QTest::newRow("canceled false wins over series_canceled")
        << QByteArray(R"({"canceled": false, "series_canceled": true})") << QByteArray("canceled") << QVariant(false);
    // Text flags are trimmed and compared without regard to case, so " ON " is true.
    QTest::newRow("series_finished as text")
        << QByteArray(R"({"series_finished": " ON "})") << QByteArray("finished") << QVariant(true);
    QTest::newRow("second quality key") << QByteArray(R"({"collapse_quality": null, "collapseQuality": "HD"})")
                                        << QByteArray("collapseQuality") << QVariant(u"HD"_s);
    QTest::newRow("first quality key wins") << QByteArray(R"({"collapse_quality": "SD", "collapseQuality": "HD"})")
                                            << QByteArray("collapseQuality") << QVariant(u"SD"_s);
    QTest::newRow("second premiere key") << QByteArray(R"({"premiereWorld": "2020"})") << QByteArray("premiereWorld")
                                         << QVariant(u"2020"_s);
    QTest::newRow("second next episode key")
        << QByteArray(R"({"nextEpisode": 5})") << QByteArray("nextEpisode") << QVariant(u"5"_s);
    QTest::newRow("watched as text") << QByteArray(R"({"watchedTimestamp": "1700000000000"})")
                                     << QByteArray("watchedTimestamp") << QVariant(qint64(1700000000000));
    QTest::newRow("watched unreadable") << QByteArray(R"({"watchedTimestamp": "soon"})")
                                        << QByteArray("watchedTimestamp") << QVariant(qint64(0));
    QTest::newRow("flag as number") << QByteArray(R"({"adver": 2})") << QByteArray("adver") << QVariant(true);
    QTest::newRow("not an object reads defaults") << QByteArray(R"([1, 2])") << QByteArray("title") << QVariant(u""_s);
}

void TestMovieRecords::fields()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    const MovieDto m = MovieDto::fromJson(parsed(json));
    const QVariant got = propertyOf(m, property.constData());
    // A null QString inside a QVariant does not equal an invalid QVariant, so the null case is
    // checked apart and the row ends here.
    if (!expected.isValid()) {
        QVERIFY(got.toString().isNull());
        return;
    }
    // QCOMPARE would accept a null QString where an empty one is expected, since Qt treats the two
    // as equal.
    if (expected.typeId() == QMetaType::QString)
        QVERIFY(!got.toString().isNull()); // a present text, even an empty one, is not null
    QCOMPARE(got, expected);
}

void TestMovieRecords::lists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("actors");
    QTest::addColumn<int>("actorsDubbing");
    QTest::addColumn<int>("torrents");
    QTest::addColumn<QString>("firstTorrentLink");
    QTest::newRow("absent") << QByteArray("{}") << 0 << 0 << 0 << QString();
    QTest::newRow("actors as object") << QByteArray(R"({"actors": {"id": 1}})") << 0 << 0 << 0 << QString();
    // Text holding a list is not decoded for actors; compare playerUrls, where JSON inside a text
    // is read.
    QTest::newRow("actors as text") << QByteArray(R"({"actors": "[{\"id\": 1}]"})") << 0 << 0 << 0 << QString();
    // Elements of the wrong kind keep their place: 1, null and an object give three entries, so
    // the positions match the source list.
    QTest::newRow("elements that are no objects")
        << QByteArray(R"({"actors": [1, null, {"id": 2}]})") << 3 << 0 << 0 << QString();
    QTest::newRow("second dubbing key") << QByteArray(R"({"actors_dubl": null, "actorsDubbing": [{}, {}]})") << 0 << 2
                                        << 0 << QString();
    QTest::newRow("torrents key") << QByteArray(R"({"torrents": [{"link": "m1"}]})") << 0 << 0 << 1 << u"m1"_s;
    // The first key with a value wins and lists are not merged: one entry comes from torrent_urls,
    // and the two under torrents are ignored.
    QTest::newRow("torrent_urls first") << QByteArray(R"({"torrent_urls": [{"link": "a"}], "torrents": [{}, {}]})") << 0
                                        << 0 << 1 << u"a"_s;
    QTest::newRow("third torrent key") << QByteArray(R"({"torrent_urls": null, "torrentUrls": [{"Link": "c"}]})") << 0
                                       << 0 << 1 << u"c"_s;
    QTest::newRow("torrent without link") << QByteArray(R"({"torrents": [{"name": "x"}]})") << 0 << 0 << 1 << u"???"_s;
}

void TestMovieRecords::lists()
{
    QFETCH(QByteArray, json);
    QFETCH(int, actors);
    QFETCH(int, actorsDubbing);
    QFETCH(int, torrents);
    QFETCH(QString, firstTorrentLink);
    const MovieDto m = MovieDto::fromJson(parsed(json));
    QCOMPARE(m.actors.size(), actors);
    QCOMPARE(m.actorsDubbing.size(), actorsDubbing);
    QCOMPARE(m.torrentUrls.size(), torrents);
    if (torrents > 0)
        QCOMPARE(m.torrentUrls.first().link, firstTorrentLink);
    // Three actors occur in one row, the one with 1, null and {"id": 2}; its values are checked
    // here rather than in extra columns.
    if (actors == 3) {
        QCOMPARE(m.actors[0], CastBaseDto {}); // a non-object element reads as {}
        QCOMPARE(m.actors[2].id, qint64(2));
    }
}

void TestMovieRecords::playerUrls_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("iframeUrl");
    QTest::addColumn<QStringList>("voices");
    const QByteArray object = R"({"iframe_url": "https://v.example/e/1", "voices": ["A", "B"]})";
    // Escaping the quotes lets the object stand inside a JSON string: "voices" becomes \"voices\".
    // The object holds no backslashes, so nothing else needs escaping.
    QByteArray asText = object;
    asText.replace('"', "\\\"");
    QTest::newRow("object") << "{\"playerUrls\": " + object + "}" << true << u"https://v.example/e/1"_s
                            << QStringList {u"A"_s, u"B"_s};
    QTest::newRow("same object as JSON text")
        << "{\"playerUrls\": \"" + asText + "\"}" << true << u"https://v.example/e/1"_s << QStringList {u"A"_s, u"B"_s};
    QTest::newRow("null") << QByteArray(R"({"playerUrls": null})") << false << QString() << QStringList();
    QTest::newRow("absent") << QByteArray("{}") << false << QString() << QStringList();
    // Null and absent leave the optional empty, but a value of the wrong kind yields a record that
    // is present and has no fields set.
    QTest::newRow("number reads as an empty record")
        << QByteArray(R"({"playerUrls": 5})") << true << QString() << QStringList();
    // The text is parsed first; [1] is valid JSON but no object, so it ends like the number above
    // and does not throw.
    QTest::newRow("text of a list reads as an empty record")
        << QByteArray(R"({"playerUrls": "[1]"})") << true << QString() << QStringList();
}

void TestMovieRecords::playerUrls()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(QString, iframeUrl);
    QFETCH(QStringList, voices);
    const MovieDto m = MovieDto::fromJson(parsed(json));
    QCOMPARE(m.playerUrls.has_value(), present);
    if (present) {
        QCOMPARE(m.playerUrls->iframeUrl, iframeUrl);
        // A null text equals an empty one in QCOMPARE; this line separates an address that was not
        // sent from an empty one.
        QCOMPARE(m.playerUrls->iframeUrl.isNull(), iframeUrl.isNull());
        QCOMPARE(m.playerUrls->voices, voices);
    }
}

void TestMovieRecords::brokenPlayerUrlsFailsTheTitleAndThePage()
{
    // Text that is not JSON at all is an error, and an empty text counts as such, unlike the null
    // and the readable non-object in playerUrls_data().
    for (const QByteArray &text : {QByteArray("{not json"), QByteArray("")}) {
        Json title = parsed(R"({"id": 1, "title": "x"})");
        // Stored as a JSON string, so the title itself stays well formed and the failure comes
        // from decoding the inner text.
        title["playerUrls"] = text.toStdString();
        QVERIFY_THROWS_EXCEPTION(json::ReadError, MovieDto::fromJson(title));

        Json page = parsed(R"({"next_page": "https://api.example/next", "items": [{"id": 2}]})");
        // One broken title rejects the page, even though the item before it, with id 2, is
        // readable. The title is not skipped, and a caller has to expect the exception for the
        // page as a whole.
        page["items"].push_back(title);
        QVERIFY_THROWS_EXCEPTION(json::ReadError, MoviesPage::fromJson(page));
    }
    const MoviesPage good = MoviesPage::fromJson(parsed(R"({"items": [{"id": 2}, {"id": 3}]})"));
    QCOMPARE(good.items.size(), 2);
    QCOMPARE(good.items[1].id, u"3"_s);
    QVERIFY(good.nextPage.isNull());
}

void TestMovieRecords::fullTitleReadsEveryField()
{
    const MovieDto m = MovieDto::fromJson(parsed(kFullTitle));
    QCOMPARE(m.id, u"4242"_s);
    QCOMPARE(m.year, u"2021"_s);
    QCOMPARE(m.rating, u"7.0"_s);
    QCOMPARE(m.ratingKinopoisk, u"7"_s);
    QVERIFY(m.ratingTmdb.isNull());
    QCOMPARE(m.collapseQuality, u"FHD"_s);
    QCOMPARE(m.collapseId, u"99"_s);
    QCOMPARE(m.votesZyn, u"10"_s);
    QCOMPARE(m.premiereRussia, u"2021-01-01"_s);
    QCOMPARE(m.actors.size(), 2);
    QCOMPARE(m.actors[0], (CastBaseDto {1, u"Актёр"_s, u"https://img.example/a.jpg"_s}));
    QCOMPARE(m.actorsDubbing[0].id, qint64(2));
    QCOMPARE(m.directors[0].poster, u""_s);
    QCOMPARE(m.operator_.size(), 1);
    QVERIFY(m.composer.isEmpty());
    QCOMPARE(m.sequels[0], (SequelDto {77, u"Продолжение"_s, u"драма"_s, u"6.5"_s, u"p"_s}));
    // canceled is null, so series_canceled decides with yes; finished is false and therefore beats
    // series_finished, which is true.
    QVERIFY(m.canceled);
    QVERIFY(!m.finished);
    QCOMPARE(m.nextEpisode, u"скоро"_s);
    QVERIFY(!m.lgbt);
    QVERIFY(m.adver);
    QCOMPARE(m.seasons.size(), 2);
    QCOMPARE(m.seasons[0].season, u"1"_s);
    QCOMPARE(m.seasons[0].series[0].title, u"Пилот"_s);
    // An episode read from {} gets ? as its number but a null title, and a season read from {}
    // gets ? as well.
    QCOMPARE(m.seasons[0].series[1].episode, u"?"_s);
    QVERIFY(m.seasons[0].series[1].title.isNull());
    QCOMPARE(m.seasons[1].season, u"?"_s);
    QCOMPARE(m.watchedTimestamp, qint64(1700000000000));
    QVERIFY(m.playerUrls);
    // The list comes from voiceActing, the other spelling of voices, and a null element turns into
    // the four-letter text null instead of being dropped.
    QCOMPARE(m.playerUrls->voices, QStringList({u"Дубляж"_s, u"null"_s}));
    QCOMPARE(m.torrentUrls.size(), 1);
    QCOMPARE(m.torrentUrls[0].link, u"magnet:?xt=urn:btih:abc"_s);
    QCOMPARE(m.torrentUrls[0].size, u"1.5"_s);
}

void TestMovieRecords::roundTripKeepsWrittenFields()
{
    const MovieDto m = MovieDto::fromJson(parsed(kFullTitle));
    const Json written = m.toJson();
    QCOMPARE(keysOf(written), kMovieKeys);
    // Both flags are written under two keys with the same value, so a reader of either key gets
    // the same answer.
    QVERIFY(written["canceled"] == Json(true) && written["series_canceled"] == Json(true));
    QVERIFY(written["finished"] == Json(false) && written["series_finished"] == Json(false));
    QVERIFY(written["tmdb_rating"].is_null());
    QVERIFY(written["overl_rating"] == Json("7.0"));

    MovieDto expected = m;
    // These three fields are not among kMovieKeys, so a written title loses them; they are reset
    // to their defaults before comparing.
    expected.watchedTimestamp = 0;
    expected.playerUrls.reset();
    expected.torrentUrls.clear();
    QCOMPARE(MovieDto::fromJson(written), expected);

    MoviesPage page {u"https://api.example/page/2"_s, {m, MovieDto::fromId(u"5"_s)}};
    const Json pageJson = page.toJson();
    QCOMPARE(keysOf(pageJson), QStringList({u"next_page"_s, u"items"_s}));
    MoviesPage back = MoviesPage::fromJson(pageJson);
    QCOMPARE(back.nextPage, page.nextPage);
    QCOMPARE(back.items.size(), 2);
    QCOMPARE(back.items[0], expected);
    QCOMPARE(back.items[1], MovieDto::fromId(u"5"_s));
}

void TestMovieRecords::titleKnownOnlyById()
{
    const MovieDto m = MovieDto::fromId(u"42"_s);
    QCOMPARE(m.id, u"42"_s);
    // Fields whose default is an empty text. isEmpty() is true for null as well, so the second
    // check is what tells the two apart.
    for (const QString *text :
        {&m.title, &m.genres, &m.description, &m.premiereRussia, &m.premiereWorld, &m.nextEpisode}) {
        QVERIFY(text->isEmpty());
        QVERIFY(!text->isNull());
    }
    for (const QString *text : {&m.titleEnglish, &m.year, &m.country, &m.season, &m.series, &m.poster, &m.age,
             &m.duration, &m.rating, &m.ratingZyn, &m.ratingKinopoisk, &m.ratingImdb, &m.ratingTmdb, &m.collapseQuality,
             &m.collapseId, &m.votesZyn, &m.votesKinopoisk, &m.votesImdb, &m.votesTmdb})
        QVERIFY(text->isNull());
    QVERIFY(!m.canceled && !m.finished && !m.lgbt && !m.adver);
    QVERIFY(m.actors.isEmpty() && m.sequels.isEmpty() && m.seasons.isEmpty() && m.torrentUrls.isEmpty());
    QCOMPARE(m.watchedTimestamp, qint64(0));
    QVERIFY(!m.playerUrls);
    // It is what reading {"id": "42"} gives.
    QCOMPARE(MovieDto::fromJson(parsed(R"({"id": "42"})")), m);

    const SequelDto sequel {77, u"Продолжение"_s, u"драма"_s, u"6.5"_s, u"p.jpg"_s};
    // The numeric id 77 becomes the text 77, four more fields are carried over, and the rest stay
    // as fromId() leaves them.
    MovieDto expected = MovieDto::fromId(u"77"_s);
    expected.title = sequel.title;
    expected.genres = sequel.genres;
    expected.poster = sequel.poster;
    expected.rating = sequel.rating;
    QCOMPARE(sequel.mapToMovieDto(), expected);
    // Comparing the dumped text also fixes the key order and the compact, unescaped form. The id
    // is written as a number, while the mapped title holds it as text.
    QVERIFY(sequel.toJson().dump()
        == R"({"id":77,"title":"Продолжение","genres":"драма","overl_rating":"6.5","poster":"p.jpg"})");
}

// copyWith() takes a record of changes in which a field not named leaves the old value alone.
// Designated initializers must follow the declaration order of that record, so reordering its
// fields can break these calls.
void TestMovieRecords::copyWithChangesOnlyGivenFields()
{
    const MovieDto m = MovieDto::fromJson(parsed(kFullTitle));
    QCOMPARE(m.copyWith({}), m);

    const MovieDto watched = m.copyWith({.watchedTimestamp = 5});
    QCOMPARE(watched.watchedTimestamp, qint64(5));
    // Zero is a value like others: the timestamp goes from 5 to 0 and is not taken for a field
    // left out.
    QCOMPARE(watched.copyWith({.watchedTimestamp = 0}).watchedTimestamp, qint64(0));
    MovieDto expected = m;
    expected.watchedTimestamp = 5;
    QCOMPARE(watched, expected);

    // An empty text replaces the old votes of 10, so clearing a field is possible and differs from
    // leaving it out.
    const MovieDto rated = m.copyWith({.ratingZyn = u"9.0"_s, .votesZyn = u""_s});
    QCOMPARE(rated.ratingZyn, u"9.0"_s);
    QCOMPARE(rated.votesZyn, u""_s);
    QCOMPARE(rated.ratingImdb, m.ratingImdb);

    MoviePlayerUrls urls;
    urls.iframeUrl = u"https://v.example/other"_s;
    const MovieDto loaded = m.copyWith({.playerUrls = urls, .torrentUrls = QList<TorrentUrl> {}});
    QCOMPARE(loaded.playerUrls, std::optional(urls));
    QVERIFY(loaded.torrentUrls.isEmpty());
    QCOMPARE(loaded.ratingZyn, m.ratingZyn);
}

// List text is read leniently: null, empty, broken or non-list text gives an empty list, where a
// broken playerUrls throws.
void TestMovieRecords::listCodecs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seasons");
    QTest::addColumn<int>("cast");
    QTest::newRow("null") << QString() << 0 << 0;
    QTest::newRow("empty") << u""_s << 0 << 0;
    QTest::newRow("not JSON") << u"[{"_s << 0 << 0;
    QTest::newRow("empty object") << u"{}"_s << 0 << 0;
    // A JSON string whose content looks like a list is not decoded a second time.
    QTest::newRow("text") << u"\"[]\""_s << 0 << 0;
    // The bare 5 still becomes an element, so two come back from each decoder; the cast column
    // serves the sequel decoder as well.
    QTest::newRow("list of two") << u"[{\"season\": \"1\"}, 5]"_s << 2 << 2;
}

void TestMovieRecords::listCodecs()
{
    QFETCH(QString, text);
    QFETCH(int, seasons);
    QFETCH(int, cast);
    QCOMPARE(decodeSeasonList(text).size(), seasons);
    QCOMPARE(decodeCastList(text).size(), cast);
    QCOMPARE(decodeSequelList(text).size(), cast);
}

void TestMovieRecords::listCodecsWriteCompactAndReadBack()
{
    QCOMPARE(encodeCastList({}), u"[]"_s);
    QCOMPARE(encodeSequelList({}), u"[]"_s);
    QCOMPARE(encodeSeasonList({}), u"[]"_s);
    const QList<CastBaseDto> cast {{1, u"Актёр"_s, u""_s}, {2, u"B"_s, u"p"_s}};
    QCOMPARE(encodeCastList(cast), uR"([{"id":1,"name":"Актёр","poster":""},{"id":2,"name":"B","poster":"p"}])"_s);
    QCOMPARE(decodeCastList(encodeCastList(cast)), cast);

    const MovieDto m = MovieDto::fromJson(parsed(kFullTitle));
    QCOMPARE(decodeSequelList(encodeSequelList(m.sequels)), m.sequels);
    QCOMPARE(decodeSeasonList(encodeSeasonList(m.seasons)), m.seasons);
    // A default episode writes ? for its number and null for the fields it lacks, so the keys stay
    // in place.
    QCOMPARE(encodeSeasonList({MovieSeason {u"1"_s, {MovieEpisode {}}}}),
        uR"([{"season":"1","series":[{"episode":"?","snap":null,"title":null,"descr":null,"date":null}]}])"_s);
}

void TestMovieRecords::categories_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("apiName");
    QTest::addColumn<bool>("adult");
    QTest::newRow("ALL") << 0 << u"ALL"_s << u"Главная"_s << u"all"_s << false;
    QTest::newRow("MOVIES") << 1 << u"MOVIES"_s << u"Фильмы"_s << u"movies"_s << false;
    QTest::newRow("SERIES") << 2 << u"SERIES"_s << u"Сериалы"_s << u"series"_s << false;
    QTest::newRow("TOONS") << 3 << u"TOONS"_s << u"Мультфильмы"_s << u"toons"_s << false;
    QTest::newRow("ANIME") << 4 << u"ANIME"_s << u"Аниме"_s << u"anime"_s << false;
    QTest::newRow("DOCUMENTARY") << 5 << u"DOCUMENTARY"_s << u"Документальные"_s << u"documentary"_s << false;
    // The api name is not the lower-cased name here: TV_SHOW maps to show, while in the other rows
    // the two agree.
    QTest::newRow("TV_SHOW") << 6 << u"TV_SHOW"_s << u"ТВ-Шоу"_s << u"show"_s << false;
    QTest::newRow("ADULT") << 7 << u"ADULT"_s << u"Для взрослых"_s << u"adult"_s << true;
}

void TestMovieRecords::categories()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, apiName);
    QFETCH(bool, adult);
    // Fixes the size at 8, the number of rows in the table, so a category added later is noticed
    // here.
    QCOMPARE(allCategories().size(), 8);
    const Category c = allCategories().at(position);
    const CategoryInfo info(c);
    QCOMPARE(info.position(), position);
    QCOMPARE(info.name(), name);
    QCOMPARE(info.title(), title);
    QCOMPARE(categoryTitle(c), title);
    QCOMPARE(info.apiName(), apiName);
    QCOMPARE(categoryApiName(c), apiName);
    QCOMPARE(info.isAdult(), adult);
    QCOMPARE(categoryIsAdult(c), adult);
    QCOMPARE(categoryFromName(name), std::optional(c));
    // Lookup by name is case-sensitive: tv_show finds nothing though TV_SHOW does.
    QCOMPARE(categoryFromName(name.toLower()), std::nullopt);
}

void TestMovieRecords::recordsReadableFromScript()
{
    // Screens read records as gadgets; nothing is copied field by field.
    QJSEngine engine;
    const MoviesPage page = MoviesPage::fromJson(parsed("{\"items\": [" + kFullTitle + "]}"));
    QJSValue js = engine.toScriptValue(page);
    QJSValue first = js.property(u"items"_s).property(0);
    QCOMPARE(first.property(u"title"_s).toString(), u"Фильм"_s);
    QCOMPARE(first.property(u"rating"_s).toString(), u"7.0"_s);
    QVERIFY(first.property(u"canceled"_s).toBool());
    QCOMPARE(first.property(u"actors"_s).property(0).property(u"name"_s).toString(), u"Актёр"_s);
    QCOMPARE(first.property(u"seasons"_s).property(0).property(u"series"_s).property(0).property(u"title"_s).toString(),
        u"Пилот"_s);
    // playerUrls is an optional in C++, yet the script reaches voices directly, without
    // unwrapping.
    QCOMPARE(first.property(u"playerUrls"_s).property(u"voices"_s).property(0).toString(), u"Дубляж"_s);
    QCOMPARE(engine.toScriptValue(CategoryInfo(Category::TV_SHOW)).property(u"title"_s).toString(), u"ТВ-Шоу"_s);
}

// Starts the tests on a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class lives in a .cpp.
QTEST_GUILESS_MAIN(TestMovieRecords)
#include "test_movie_records.moc"
