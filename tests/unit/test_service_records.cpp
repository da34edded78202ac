/*
 * Checks that account, library and people records accept loosely typed input, from JSON or from
 * database rows, and write it back in one fixed form. The table test names a record type in each
 * row; records() maps that name to a function that reads JSON into the type and returns its
 * written text. That text is compared exactly and then fed in again. The remaining tests cover
 * database rows, lists that contain broken titles, and the groups that count as premium.
 */
#include "data/dto/account_records.h"
#include "data/dto/library_records.h"
#include "data/dto/people_records.h"
#include "json_fixture.h"

#include <QTest>

#include <functional>
#include <map>

using namespace zyn;
using namespace Qt::Literals::StringLiterals;

// The class comes first: moc stops reading at URLs inside the raw-string fixtures below.
class TestServiceRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readAndWrite_data();
    void readAndWrite();
    void databaseRowsReadLikeJson();
    void collectionItemsSkipOnlyBrokenTitles();
    void filmographyIsNeverPartlyRead();
    void premiumGroups_data();
    void premiumGroups();
};

namespace {

// Reads a record from JSON and gives back its toJson text.
using ReadWrite = std::function<std::string(const Json &)>;

// Works for a type T with a static fromJson that takes the JSON alone and a toJson member. UserDto
// and CommentDto need a second argument and therefore have their own lambdas in records().
template<class T> ReadWrite readWrite()
{
    return [](const Json &j) { return json::dump(T::fromJson(j).toJson()); };
}

// The map is built on the first call and lives until the program ends, so references into it stay
// valid. A new record type needs an entry here before a table row can name it. The fixed "uk" and
// "9" show up in the expected texts as user_key and movie_id.
const std::map<QString, ReadWrite> &records()
{
    static const std::map<QString, ReadWrite> all = {
        {u"CastBaseDto"_s, readWrite<CastBaseDto>()},
        {u"CastFullDto"_s, readWrite<CastFullDto>()},
        {u"CollectionsRoot"_s, readWrite<CollectionsRoot>()},
        {u"CollectionOverview"_s, readWrite<CollectionOverview>()},
        {u"CollectionItems"_s, readWrite<CollectionItems>()},
        {u"MovieRatingRequest"_s, readWrite<MovieRatingRequest>()},
        {u"MovieRatingResponse"_s, readWrite<MovieRatingResponse>()},
        {u"UserDto"_s, [](const Json &j) { return json::dump(UserDto::fromJson(j, u"uk"_s).toJson()); }},
        {u"NotificationDto"_s, readWrite<NotificationDto>()},
        {u"FavoriteDto"_s, readWrite<FavoriteDto>()},
        {u"HistoryDto"_s, readWrite<HistoryDto>()},
        {u"WatchedPart"_s, readWrite<WatchedPart>()},
        {u"PlaylistItem"_s, readWrite<PlaylistItem>()},
        {u"CommentDto"_s, [](const Json &j) { return json::dump(CommentDto::fromJson(j, u"9"_s).toJson()); }},
        {u"RequestDto"_s, readWrite<RequestDto>()},
        {u"RegistrationInfo"_s, readWrite<RegistrationInfo>()},
        {u"UpdateCheckResult"_s, readWrite<UpdateCheckResult>()},
    };
    return all;
}

} // namespace

void TestServiceRecords::readAndWrite_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written"); // exact toJson text: keys, order and types
    // The text "12" becomes a number and the number 5 a text. A null name turns into an empty
    // text.
    QTest::newRow("cast: texts and numbers swap")
        << u"CastBaseDto"_s << QByteArray(R"({"id": "12", "name": null, "poster": 5})")
        << QByteArray(R"({"id":12,"name":"","poster":"5"})");
    // All keys are written even when the input has few of them: missing texts as null, missing
    // lists as []. The text given for producers is no list and reads as an empty one.
    QTest::newRow("person: fourteen keys")
        << u"CastFullDto"_s << QByteArray(R"({"title": "P", "height": 180, "producers": "x"})")
        << QByteArray(R"({"title":"P","title_orig":null,"poster":null,"description":null,"height":"180",)"
                      R"("dateofbirth":null,"placeofbirth":null,"actors":[],"actors_dubl":[],"directors":[],)"
                      R"("scenario":[],"operator":[],"producers":[],"composer":[]})");
    // The 4 reads like an empty object, so it keeps its place in the list with id 0, an empty
    // title and a null poster.
    QTest::newRow("collections: an element that is no object")
        << u"CollectionsRoot"_s << QByteArray(R"({"collections": [{"id": "3", "title": "T"}, 4]})")
        << QByteArray(R"({"collections":[{"id":3,"title":"T","poster":null},{"id":0,"title":"","poster":null}]})");
    QTest::newRow("collection overview") << u"CollectionOverview"_s << QByteArray(R"({"poster": "c.jpg"})")
                                         << QByteArray(R"({"id":0,"title":"","poster":"c.jpg"})");
    // The expected title is built with MovieDto::fromId instead of being spelled out; an object
    // with nothing but an id must read to the same record.
    QTest::newRow("collection items: items when movies is null")
        << u"CollectionItems"_s << QByteArray(R"({"movies": null, "items": [{"id": 1}]})")
        << QByteArray(R"({"movies":[)") + json::dump(MovieDto::fromId(u"1"_s).toJson()).c_str() + "]}";
    // An empty movies list is still a list and wins over items; in the row above it was null.
    QTest::newRow("collection items: movies wins")
        << u"CollectionItems"_s << QByteArray(R"({"movies": [], "items": [{"id": 1}]})")
        << QByteArray(R"({"movies":[]})");
    QTest::newRow("score request is a number")
        << u"MovieRatingRequest"_s << QByteArray(R"({"rating": "8"})") << QByteArray(R"({"rating":8})");
    // 8.0 keeps its decimal when it becomes a text, so the reply holds "8.0" and not "8".
    QTest::newRow("score reply") << u"MovieRatingResponse"_s
                                 << QByteArray(R"({"new_rating": {"rating": {"global": 8.0}, "vote_num": 12}})")
                                 << QByteArray(R"({"new_rating":{"rating":{"global":"8.0"},"vote_num":"12"}})");
    // The 5 is no object, yet the nested structure is written in full with empty texts.
    QTest::newRow("score reply of the wrong shape")
        << u"MovieRatingResponse"_s << QByteArray(R"({"new_rating": 5})")
        << QByteArray(R"({"new_rating":{"rating":{"global":""},"vote_num":""}})");
    // Words are read as switches, yes as true and off as false. The null tvToken is passed over
    // and tv_token is taken before tvtoken. The user_key does not come from the JSON but from the
    // argument of fromJson.
    QTest::newRow("account")
        << u"UserDto"_s
        << QByteArray(R"({"id": "7", "name": "N", "group": "2", "mail": "m", "telegram_id": 123,)"
                      R"( "notif_email": "yes", "notif_tg": "off", "tvToken": null, "tv_token": "tt", "tvtoken": "x"})")
        << QByteArray(R"({"id":7,"name":"N","group":2,"mail":"m","telegram_id":"123","notif_email":true,)"
                      R"("notif_tg":false,"user_key":"uk","tv_token":"tt"})");
    // A word that is no known switch, here maybe, reads as false. A missing token is written as
    // null, while the other missing texts are empty.
    QTest::newRow("account without TV token")
        << u"UserDto"_s << QByteArray(R"({"notif_email": "maybe"})")
        << QByteArray(R"({"id":0,"name":"","group":0,"mail":"","telegram_id":"",)"
                      R"("notif_email":false,"notif_tg":false,"user_key":"uk","tv_token":null})");
    // The empty overl_rating counts as present, so 7.1 is not used, and the empty text is then
    // written as null.
    QTest::newRow("subscription: empty overl_rating hides rating")
        << u"NotificationDto"_s << QByteArray(R"({"id": 5, "overl_rating": "", "rating": "7.1"})")
        << QByteArray(R"({"id":"5","title":"","genres":"","rating":null,"poster":null})");
    QTest::newRow("subscription: rating when overl_rating is missing")
        << u"NotificationDto"_s << QByteArray(R"({"rating": 7.0})")
        << QByteArray(R"({"id":"","title":"","genres":"","rating":"7.0","poster":null})");
    // The order is the reverse of a subscription's: rating comes first and overl_rating steps in
    // when it is null. The timestamp does not fit in 32 bits and must come through unchanged.
    QTest::newRow("bookmark: overl_rating when rating is null")
        << u"FavoriteDto"_s
        << QByteArray(R"({"rating": null, "overl_rating": "7.5", "listId": "2", "timestamp": 1700000000000})")
        << QByteArray(
               R"({"id":"","title":"","genres":"","rating":"7.5","poster":null,"listId":2,"timestamp":1700000000000})");
    // An empty rating is neither replaced by 7.5 nor turned into null, unlike in a subscription.
    QTest::newRow("bookmark: empty rating stays empty")
        << u"FavoriteDto"_s << QByteArray(R"({"rating": "", "overl_rating": "7.5"})")
        << QByteArray(R"({"id":"","title":"","genres":"","rating":"","poster":null,"listId":0,"timestamp":0})");
    // The text abc gives no number, so the id stays unset and its key is left out instead of being
    // written as null or 0.
    QTest::newRow("history without id writes no id")
        << u"HistoryDto"_s << QByteArray(R"({"id": "abc", "query": 1})") << QByteArray(R"({"query":"1"})");
    QTest::newRow("history with id") << u"HistoryDto"_s << QByteArray(R"({"id": "12", "query": "q"})")
                                     << QByteArray(R"({"id":12,"query":"q"})");
    QTest::newRow("watched part without id")
        << u"WatchedPart"_s << QByteArray(R"({"movieId": 1, "season": 1, "episode": 2})")
        << QByteArray(R"({"movieId":"1","season":"1","episode":"2"})");
    // Here the unset fields are written as null, unlike the id of a history entry or a watched
    // part, which is left out.
    QTest::newRow("playlist item writes its nulls")
        << u"PlaylistItem"_s << QByteArray(R"({"id": 3, "movieId": "1", "url": "u"})")
        << QByteArray(R"({"id":3,"movieId":"1","url":"u","season":null,"episode":null,"voice":null})");
    // The name is accepted under author but written back under autor.
    QTest::newRow("comment with only author") << u"CommentDto"_s << QByteArray(R"({"author": "A", "text": "t"})")
                                              << QByteArray(R"({"movie_id":"9","date":"","autor":"A","text":"t"})");
    QTest::newRow("comment: autor wins") << u"CommentDto"_s << QByteArray(R"({"autor": "B", "author": "A"})")
                                         << QByteArray(R"({"movie_id":"9","date":"","autor":"B","text":""})");
    // The false in movie_id becomes the text "false", the same form that movie_title already has.
    QTest::newRow("request tied to no title")
        << u"RequestDto"_s << QByteArray(R"({"approved": "1", "movie_id": false, "movie_title": "false"})")
        << QByteArray(R"({"date":"","text":"","approved":1,"movie_id":"false","movie_title":"false"})");
    // The input has the two keys the other way round; the order written is fixed by toJson.
    QTest::newRow("registration") << u"RegistrationInfo"_s << QByteArray(R"({"qrlink": "l", "qrpic": "p"})")
                                  << QByteArray(R"({"qrpic":"p","qrlink":"l"})");
    QTest::newRow("update check") << u"UpdateCheckResult"_s << QByteArray(R"({"version": "20502", "url": "u"})")
                                  << QByteArray(R"({"version":20502,"changelog":null,"url":"u"})");
}

void TestServiceRecords::readAndWrite()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);
    // at() throws for a name that records() does not hold, so a mistyped row fails here.
    const ReadWrite &rw = records().at(record);
    const std::string once = rw(parsed(input));
    QCOMPARE(QByteArray::fromStdString(once), written);
    // What was written reads back to the same record.
    QCOMPARE(QByteArray::fromStdString(rw(parsed(written))), written);
}

void TestServiceRecords::databaseRowsReadLikeJson()
{
    // Rows as the database layer hands them over: integers as qlonglong, NULL as a null QVariant.
    const QVariant sqlNull(QMetaType::fromType<QString>());
    // Each row maps column names to values, and its columns are named like the JSON keys.
    json::DbRow favorite {{u"id"_s, u"42"_s}, {u"title"_s, u"T"_s}, {u"genres"_s, u"g"_s}, {u"rating"_s, sqlNull},
        {u"poster"_s, sqlNull}, {u"listId"_s, qlonglong(1)}, {u"timestamp"_s, qlonglong(1700000000000)}};
    const FavoriteDto f = FavoriteDto::fromDb(favorite);
    QCOMPARE(f.id, u"42"_s);
    // A null text would compare equal to an empty one in QCOMPARE, so NULL is checked with isNull.
    QVERIFY(f.rating.isNull());
    QCOMPARE(f.listId, qint64(1));
    QCOMPARE(f.timestamp, qint64(1700000000000));

    // Columns may be missing from a row. The empty rating reads as null here too, as it does from
    // JSON.
    const NotificationDto n = NotificationDto::fromDb({{u"id"_s, u"1"_s}, {u"rating"_s, u""_s}});
    QVERIFY(n.rating.isNull());

    const HistoryDto h = HistoryDto::fromDb({{u"id"_s, qlonglong(7)}, {u"query"_s, u"матрица"_s}});
    QCOMPARE(h.id, std::optional<qint64>(7));
    QCOMPARE(h.query, u"матрица"_s);

    const WatchedPart w = WatchedPart::fromDb(
        {{u"id"_s, qlonglong(2)}, {u"movieId"_s, u"5"_s}, {u"season"_s, u"1"_s}, {u"episode"_s, u"3"_s}});
    // The parentheses around the record are needed, since the macro would otherwise split its
    // arguments at the commas inside the braces.
    QCOMPARE(w, (WatchedPart {2, u"5"_s, u"1"_s, u"3"_s}));

    // A row written from toJson reads back to the same record.
    const PlaylistItem p {9, u"5"_s, u"https://v.example/e"_s, u"1"_s, QString(), u"Дубляж"_s};
    json::DbRow row;
    // items() merely refers to the object, so written has to stay alive during the loop. A
    // playlist item writes nulls, integers and texts, which are the three kinds that the loop
    // converts; a value of another kind would make get<std::string>() throw.
    const Json written = p.toJson();
    for (const auto &[key, value] : written.items())
        row[QString::fromStdString(key)] = value.is_null() ? sqlNull
            : value.is_number_integer()                    ? QVariant(value.get<qlonglong>())
                                                           : QVariant(QString::fromStdString(value.get<std::string>()));
    QCOMPARE(PlaylistItem::fromDb(row), p);
}

void TestServiceRecords::collectionItemsSkipOnlyBrokenTitles()
{
    // Four elements go in and three come out. The one with unreadable playerUrls is dropped, while
    // the bare 3 stays as an empty title, so index 1 holds the third element of the input.
    const CollectionItems c = CollectionItems::fromJson(
        parsed(R"({"movies": [{"id": 1}, {"id": 2, "playerUrls": "{broken"}, 3, {"id": 4, "playerUrls": "{}"}]})"));
    QCOMPARE(c.movies.size(), 3);
    QCOMPARE(c.movies[0].id, u"1"_s);
    QCOMPARE(c.movies[1], MovieDto::fromId(u""_s)); // a non-object element reads as {}
    QCOMPARE(c.movies[2].id, u"4"_s);
    QVERIFY(c.movies[2].playerUrls.has_value());
    // A text under movies is not null, so items is not consulted and the list is empty.
    QVERIFY(CollectionItems::fromJson(parsed(R"({"movies": "x", "items": [{"id": 1}]})")).movies.isEmpty());
}

void TestServiceRecords::filmographyIsNeverPartlyRead()
{
    // The same kind of defect that costs a collection one title makes the whole person fail with
    // ReadError. A filmography is thus read in full or not at all.
    const Json person = parsed(R"({"title": "P", "directors": [{"id": 1}, {"id": 2, "playerUrls": "nope"}]})");
    QVERIFY_THROWS_EXCEPTION(json::ReadError, CastFullDto::fromJson(person));
    QCOMPARE(CastFullDto::fromJson(parsed(R"({"directors": [{"id": 1}, {"id": 2}]})")).directors.size(), 2);
}

void TestServiceRecords::premiumGroups_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<bool>("premium");
    // The groups 0 and 4 lie just outside those expected to be premium, 1 and 3.
    QTest::newRow("-1") << QByteArray("-1") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    // The inner quotes belong to the value: the group arrives as a JSON text and has to be read as
    // the number 3.
    QTest::newRow("3 as text") << QByteArray(R"("3")") << true;
    QTest::newRow("4") << QByteArray("4") << false;
    // A group that is no number gives an account without premium and not an error.
    QTest::newRow("unreadable") << QByteArray(R"("vip")") << false;
}

void TestServiceRecords::premiumGroups()
{
    QFETCH(QByteArray, group);
    QFETCH(bool, premium);
    // The group is spliced into the JSON as it stands, so each row must hold a complete JSON
    // value, quotes included.
    QCOMPARE(UserDto::fromJson(parsed("{\"group\": " + group + "}"), u"k"_s).isPremium(), premium);
}

QTEST_GUILESS_MAIN(TestServiceRecords)
#include "test_service_records.moc"
