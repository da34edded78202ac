// The playable items of a title: the season, episode and voice tree built from the player links,
// the title's season list and its watched parts, with each voice's download state read from a real
// download manager (its list written as a returning user has it, and a real download from the
// stand-in service); torrents and trailers; and the list view in the real QML module.
#include "app_fixture.h"

#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"
#include "test_files.h"
#include "ui/components/poster_picture.h"
#include "ui/screens/details/movie_urls_builder.h"

#include "demo_service.h"

#include <QJSValue>
#include <QSignalSpy>
#include <QTest>

using namespace zyn;

namespace {

// An item map as one line: its kind, its scalar fields in key order, then its sub-items. The
// temporary home is written "~" so the expected texts stay fixed.
QString render(const QVariant &value, const QString &home)
{
    // A QVariantMap iterates in key order whatever the order of insertion, which is what makes the
    // expected texts stable.
    const QVariantMap m = value.toMap();
    QStringList fields;
    QString children;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        // The kind is left out of the fields because it is printed in front of the bracket.
        if (it.key() == u"kind")
            continue;
        // Sub-items are rendered by recursion and put after the fields. An empty list still prints
        // "[]", so an episode without voices reads differently from an item that has no such key
        // at all.
        if (it.key() == u"episodes" || it.key() == u"voices") {
            QStringList sub;
            for (const QVariant &child : it.value().toList())
                sub << render(child, home);
            children = u'[' + sub.join(QStringLiteral(", ")) + u']';
            continue;
        }
        // A flag is written as yes or no, so it cannot be confused with a field whose text happens
        // to be "true".
        QString text = it.value().typeId() == QMetaType::Bool ? (it.value().toBool() ? u"yes"_qs : u"no"_qs)
                                                              : it.value().toString();
        if (!home.isEmpty())
            text.replace(home, QStringLiteral("~"));
        // A field appears whenever its key is in the map, so the expected texts also pin down
        // which keys are left out for an item without a value.
        fields << it.key() + u'=' + text;
    }
    return m.value(QStringLiteral("kind")).toString() + u'(' + fields.join(u',') + u')' + children;
}

QStringList render(const QList<MovieUrlItem> &items, const QString &home = {})
{
    // Goes through toQml(), so a comparison covers both the building of the items and their
    // conversion for the view.
    QStringList out;
    for (const QVariant &v : MovieUrlsBuilder::toQml(items))
        out << render(v, home);
    return out;
}

QList<MovieSeason> seasonsFrom(const QByteArray &json)
{
    QList<MovieSeason> out;
    // Empty text is not valid JSON, so "no season list" is handled before the parser sees it.
    if (json.isEmpty())
        return out;
    for (const auto &s : Json::parse(json.toStdString()))
        out << MovieSeason::fromJson(s);
    return out;
}

QList<QPair<QString, QString>> pairsFrom(const QStringList &texts)
{
    QList<QPair<QString, QString>> out;
    // Splits at the first bar and keeps the spaces: "02| 3 " gives "02" and " 3 ", which lets a
    // row test how the builder itself treats padding.
    for (const QString &t : texts)
        out << qMakePair(t.section(u'|', 0, 0), t.section(u'|', 1));
    return out;
}

// The user's answer to the save dialog, given by the test.
class AnsweringDialog : public SaveDialog
{
public:
    // Left unset, this answers as a user who chose no path.
    std::optional<QString> answer;
    // Ignores the suggested name and folder and finishes without waiting, so no real dialog opens
    // during a test.
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

// Makes a list entry in a chosen state. Received and total are both 10 bytes whatever the status,
// which matches the 10-byte files written for the finished ones. An entry for a film passes no
// season and no episode.
DownloadEntry entry(const QString &movieId, const QString &voice, std::optional<QString> season,
    std::optional<QString> episode, const QString &savePath, DownloadStatus status)
{
    return DownloadEntry::create(movieId, QStringLiteral("Фильм"), std::nullopt, voice, std::move(season),
        std::move(episode), QStringLiteral("cdn/v.mp4"), savePath, std::nullopt, std::nullopt)
        .copyWith({.status = status, .bytesReceived = 10, .totalBytes = 10});
}

// The view's rows as the user sees them, in order: each shown row's first line.
QList<QQuickItem *> shownRows(QQuickItem *view)
{
    // isVisible() is false for an item inside a hidden parent too, so rows of a closed season or
    // episode drop out even if they still exist.
    QList<QQuickItem *> out;
    for (QQuickItem *row : findAllNamed(view, QStringLiteral("movieUrlRow")))
        if (row->isVisible())
            out << row;
    return out;
}

QString rowText(QQuickItem *row)
{
    // Rows of some kinds have no headline item; for them the row's own title property is used.
    const auto headline = findAllNamed(row, QStringLiteral("movieUrlHeadline"));
    return headline.isEmpty() ? row->property("title").toString() : headline.at(0)->property("text").toString();
}

QStringList shownRowTexts(QQuickItem *view)
{
    QStringList out;
    for (QQuickItem *row : shownRows(view))
        out << rowText(row);
    return out;
}

QQuickItem *rowNamed(QQuickItem *view, const QString &text)
{
    // Returns the first match from the top. Texts can repeat, for example the first episode of two
    // open seasons, so keep the other season closed when looking one up.
    for (QQuickItem *row : shownRows(view))
        if (rowText(row) == text)
            return row;
    // Null when no shown row has the text; click() turns that into a test failure.
    return nullptr;
}

// The shown texts of the items named `name` inside one row.
QStringList shownTexts(QQuickItem *row, const QString &name)
{
    // Collects visible items alone, so an empty result means that the user sees no such text,
    // whether or not the item exists.
    QStringList out;
    for (QQuickItem *item : findAllNamed(row, name))
        if (item->isVisible())
            out << item->property("text").toString();
    return out;
}

QQuickItem *part(QQuickItem *row, const QString &name)
{
    // Unlike shownTexts(), this also finds hidden items, which is what lets a test check that a
    // button is there but not visible.
    const auto found = findAllNamed(row, name);
    return found.isEmpty() ? nullptr : found.at(0);
}

// A signal argument as plain data (QML hands var arguments over as script values).
QVariant plain(const QVariant &value)
{
    // Values that did not come wrapped by the script engine pass through unchanged, so callers
    // need not know which form a signal used.
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

void settle()
{
    // A fixed wait and not a poll, because some checks expect that nothing has changed and there
    // is no condition to wait for.
    QTest::qWait(60); // positioners lay out on the next frame
}

void click(QQuickWindow *window, QQuickItem *item)
{
    // In a helper QVERIFY returns from the helper alone: the test is marked as failed but its next
    // lines still run.
    QVERIFY(item);
    QTest::mouseClick(window, Qt::LeftButton, {}, centerOf(item));
    settle();
}

// The list view built in the application's engine, with no service behind it.
struct ComponentUi : AppFixture
{
    ComponentUi()
        : AppFixture({.service = false})
    {
        // A fixture that could not start marks the running test as failed here, with its own error
        // text.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// A small picture file for the stills.
QString writePicture(const QString &path, QColor color)
{
    // 320 by 180 is a 16:9 picture, the same shape as the 114 by 64 frame that the episode rows
    // are measured against.
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(color);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An empty result tells the caller that the file could not be written, so a later picture
    // error is not blamed on the view.
    if (!image.save(path))
        return {};
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

// Builder tests compare rendered item lists and share one loaded download list; view tests each
// start their own ComponentUi. The running-download test has a manager and a home of its own, so
// it leaves the shared list alone.
class TestMovieUrls : public QObject
{
    Q_OBJECT

    // The download list of a returning user, read by a real manager.
    std::unique_ptr<TempHome> m_home;
    // Read by the video item tests and not changed by them, so their rows can run in any order.
    std::unique_ptr<MovieDownloadManager> m_downloads;
    QTemporaryDir m_certs;
    std::unique_ptr<demo::DemoService> m_service;

private Q_SLOTS:
    void initTestCase()
    {
        // Before the temporary home: the stand-in finds its media under the real one.
        demo::Options o;
        o.certDir = m_certs.filePath(QStringLiteral("certs")).toStdString();
        m_service = std::make_unique<demo::DemoService>(o);
        std::string error;
        // The message is read after start() has filled it; QVERIFY2 evaluates it just when the
        // check fails.
        QVERIFY2(m_service->start(&error), error.c_str());

        // From here on the temporary home is in force. Paths below it show up as "~" in the
        // expected texts.
        m_home = std::make_unique<TempHome>();
        const QString dl = m_home->filePath(QStringLiteral("Видео"));
        // Files are written for the finished downloads of m1 alone; the failed and the canceled
        // entry name files that do not exist.
        writeFile(dl + QStringLiteral("/Фильм (Готово).mp4"), QByteArray(10, 'v'));
        writeFile(dl + QStringLiteral("/s1e2.mp4"), QByteArray(10, 'v'));
        // Covers each state the item tests need: failed, finished and canceled for a film, one
        // finished episode, and one entry of a second title that must be ignored.
        const QList<DownloadEntry> list {
            entry(QStringLiteral("m1"), QStringLiteral("Сбой"), std::nullopt, std::nullopt,
                dl + QStringLiteral("/fail.mp4"), DownloadStatus::failed),
            entry(QStringLiteral("m1"), QStringLiteral("Готово"), std::nullopt, std::nullopt,
                dl + QStringLiteral("/Фильм (Готово).mp4"), DownloadStatus::completed),
            entry(QStringLiteral("m1"), QStringLiteral("Отмена"), std::nullopt, std::nullopt,
                dl + QStringLiteral("/cancel.mp4"), DownloadStatus::canceled),
            entry(QStringLiteral("m1"), QStringLiteral("Дубляж"), QStringLiteral("1"), QStringLiteral("2"),
                dl + QStringLiteral("/s1e2.mp4"), DownloadStatus::completed),
            // Another title's download of the same voice is not this one's.
            entry(QStringLiteral("m2"), QStringLiteral("Свежий"), std::nullopt, std::nullopt,
                dl + QStringLiteral("/other.mp4"), DownloadStatus::completed),
        };
        const QString listFile = m_home->filePath(QStringLiteral("root/downloads.json"));
        // Written with the application's own encoder, so the manager reads the same format that it
        // would have saved itself.
        writeFile(listFile, QByteArray::fromStdString(DownloadEntry::encodeList(list)));
        m_downloads = std::make_unique<MovieDownloadManager>(MovieDownloadManager::Services {.listFile = listFile});
        // The list is read asynchronously; building items before this has finished would show the
        // voices without their states.
        zyn::waitFor(m_downloads->ensureLoaded());
        // All five entries must survive loading, including the ones whose file is missing; a
        // dropped entry would make the state tests misleading.
        QCOMPARE(m_downloads->entries().size(), 5);
    }
    void cleanupTestCase()
    {
        // The manager goes first because its list file lies inside the temporary home.
        m_downloads.reset();
        m_home.reset();
    }

    void videoItems_data()
    {
        QTest::addColumn<QString>("playerUrls"); // JSON; empty: none
        QTest::addColumn<QByteArray>("seasons"); // the title's season list
        QTest::addColumn<QStringList>("watched"); // "season|episode"
        // One text per top-level item as render() writes it: fields in alphabetical order,
        // sub-items in square brackets.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no player links") << QString() << QByteArray() << QStringList() << QStringList();
        // With one voice there is nothing to choose, so the extra item without a voice is left
        // out.
        QTest::newRow("film with one voice: that voice only")
            << R"({"iframe_url":"p/f","voices":["Свежий"]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=available,pageUrl=p/f,voice=Свежий)"_qs};
        // The item has no voice, so there is nothing definite to download and its state is
        // unavailable, although it can be played.
        QTest::newRow("film without voices: the page chooses")
            << R"({"iframe_url":"p/f","voices":[]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=unavailable,pageUrl=p/f)"_qs};
        // The voiceless item is added in front of the named ones as soon as there is more than one
        // voice; three voices therefore give four items.
        QTest::newRow("film with three voices: the page's choice first")
            << R"({"iframe_url":"p/f","voices":["A","B","C"]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=unavailable,pageUrl=p/f)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=A)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=B)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=C)"_qs};
        // The voices are of no use without a page to play them from, so an empty address gives no
        // items at all.
        QTest::newRow("film with an empty page address: nothing")
            << R"({"iframe_url":"","voices":["A"]})" << QByteArray() << QStringList() << QStringList();
        // The film's own address p/f is dropped as soon as there are seasons; the single voice of
        // the episode again comes without a choice item in front.
        QTest::newRow("seasons and a page address: only the seasons")
            << R"({"iframe_url":"p/f","voices":["A"],"seasons":[{"season":"1","episodes":[)"
               R"({"episode":"1","iframe_url":"p/1/1","voices":["A"]}]}]})"
            << QByteArray() << QStringList()
            << QStringList {u"season(season=1)[episode(episode=1,isWatched=no)"
                            "[voice(downloadState=available,episode=1,pageUrl=p/1/1,season=1,voice=A)]]"_qs};
        // The Russian release date is preferred and the world date is the fallback: episode 1 has
        // both and shows 2021-03-01, episode 2 shows 2021-02-08. The metadata belongs to season 1,
        // so its title must not appear under season 2.
        QTest::newRow("seasons without metadata: names, release dates, stills of the service")
            << R"({"seasons":[{"season":"2","episodes":[)"
               R"({"episode":"1","name":"Начало","release_ru":"2021-03-01","release_world":"2021-02-01",)"
               R"("iframe_poster":"img/1.jpg","iframe_url":"p/2/1","voices":[]},)"
               R"({"episode":"2","release_world":"2021-02-08"}]}]})"
            << QByteArray(R"([{"season":"1","series":[{"episode":"1","title":"Чужой"}]}])") << QStringList()
            << QStringList {u"season(season=2)["
                            "episode(date=2021-03-01,episode=1,image=img/1.jpg,isWatched=no,title=Начало)"
                            "[voice(downloadState=unavailable,episode=1,pageUrl=p/2/1,season=2)], "
                            "episode(date=2021-02-08,episode=2,isWatched=no)[]]"_qs};
        // The season's metadata wins over the service's texts; season and episode texts are matched
        // exactly, so "01" finds no metadata of season "1". An episode without a page has no voices.
        QTest::newRow("metadata wins, matched by exact texts")
            << R"({"seasons":[{"season":"1","episodes":[)"
               R"({"episode":"1","name":"Имя","release_ru":"2020","iframe_poster":"img/p.jpg"},)"
               R"({"episode":"01","name":"Другой"}]},)"
               R"({"season":"01","episodes":[{"episode":"1","name":"Без описания"}]}]})"
            << QByteArray(R"([{"season":"1","series":[{"episode":"1","title":"Пилот","descr":"Всё начинается.",)"
                          R"("date":"2019-05-01","snap":"img/s.jpg"}]}])")
            << QStringList()
            << QStringList {u"season(season=1)[episode(date=2019-05-01,description=Всё начинается.,episode=1,"
                            "image=img/s.jpg,isWatched=no,title=Пилот)[], "
                            "episode(episode=01,isWatched=no,title=Другой)[]]"_qs,
                   u"season(season=01)[episode(episode=1,isWatched=no,title=Без описания)[]]"_qs};
        // "02" and " 3 " equal 2 and 3 as whole numbers, so that episode is watched. "1a" is no
        // number and is compared as trimmed text, which keeps it apart from season 1. The pair 3|4
        // names another season, so episode 4 of season 2 stays unwatched.
        QTest::newRow("watched: whole numbers or trimmed texts")
            << R"({"seasons":[{"season":"2","episodes":[{"episode":"3"},{"episode":"4"}]},)"
               R"({"season":"1a","episodes":[{"episode":"1"}]},{"season":"1","episodes":[{"episode":"1"}]}]})"
            << QByteArray() << QStringList {u"02| 3 "_qs, u" 1a |1"_qs, u"3|4"_qs}
            << QStringList {
                   u"season(season=2)[episode(episode=3,isWatched=yes)[], episode(episode=4,isWatched=no)[]]"_qs,
                   u"season(season=1a)[episode(episode=1,isWatched=yes)[]]"_qs,
                   u"season(season=1)[episode(episode=1,isWatched=no)[]]"_qs};
        // A failed or canceled download can be started again, so its voice is available, yet it
        // keeps the id and the saved name of the earlier attempt. "Свежий" has a finished download
        // under m2, which must not count for m1.
        QTest::newRow("download states of a film's voices")
            << R"({"iframe_url":"p/f","voices":["Сбой","Готово","Отмена","Свежий"]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=unavailable,pageUrl=p/f)"_qs,
                   u"voice(downloadId=m1|Сбой||,downloadState=available,pageUrl=p/f,savedFileName=fail.mp4,"
                   "savedFolder=~/Видео,voice=Сбой)"_qs,
                   u"voice(downloadId=m1|Готово||,downloadState=downloaded,pageUrl=p/f,"
                   "savedFileName=Фильм (Готово).mp4,savedFolder=~/Видео,voice=Готово)"_qs,
                   u"voice(downloadId=m1|Отмена||,downloadState=available,pageUrl=p/f,savedFileName=cancel.mp4,"
                   "savedFolder=~/Видео,voice=Отмена)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=Свежий)"_qs};
        // Both episodes offer the same voice, but the stored id m1|Дубляж|1|2 includes season and
        // episode, so just the second one is marked as downloaded.
        QTest::newRow("an episode's download is that episode's only")
            << R"({"seasons":[{"season":"1","episodes":[{"episode":"1","iframe_url":"p/1","voices":["Дубляж"]},)"
               R"({"episode":"2","iframe_url":"p/2","voices":["Дубляж"]}]}]})"
            << QByteArray() << QStringList()
            << QStringList {
                   u"season(season=1)[episode(episode=1,isWatched=no)"
                   "[voice(downloadState=available,episode=1,pageUrl=p/1,season=1,voice=Дубляж)], "
                   "episode(episode=2,isWatched=no)[voice(downloadId=m1|Дубляж|1|2,downloadState=downloaded,"
                   "episode=2,pageUrl=p/2,savedFileName=s1e2.mp4,savedFolder=~/Видео,season=1,voice=Дубляж)]]"_qs};
    }
    void videoItems()
    {
        QFETCH(QString, playerUrls);
        QFETCH(QByteArray, seasons);
        QFETCH(QStringList, watched);
        QFETCH(QStringList, expected);
        // An empty column stands for a title without player links, which is different from links
        // that could not be read.
        const std::optional<MoviePlayerUrls> urls
            = playerUrls.isEmpty() ? std::nullopt : MoviePlayerUrls::fromJsonString(playerUrls);
        // Guards the test data: JSON that fails to parse would look like "no links" and could pass
        // a row that expects an empty list.
        QVERIFY(playerUrls.isEmpty() || urls);
        const auto items = MovieUrlsBuilder::createMovieUrlItems(
            m_downloads.get(), QStringLiteral("m1"), urls, seasonsFrom(seasons), pairsFrom(watched));
        // The home path is passed so that saved folders compare as "~/Видео" on any machine.
        QCOMPARE(render(items, m_home->path()), expected);
    }

    void withoutADownloadManagerEveryVoiceCanStillBeOffered()
    {
        // Uses the voice "Готово", which the shared manager holds as finished for this same title.
        // Without a manager its state cannot be known, so it falls back to available and carries
        // no saved file.
        const auto items = MovieUrlsBuilder::createMovieUrlItems(nullptr, QStringLiteral("m1"),
            MoviePlayerUrls::fromJsonString(QStringLiteral(R"({"iframe_url":"p/f","voices":["Готово"]})")), {}, {});
        QCOMPARE(render(items), QStringList {u"voice(downloadState=available,pageUrl=p/f,voice=Готово)"_qs});
    }

    void trailers_data()
    {
        QTest::addColumn<QString>("trailers"); // JSON list; empty: none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QString() << QStringList();
        QTest::newRow("empty list") << u"[]"_qs << QStringList();
        // Five entries give four items. The one with no address key is dropped, an address that is
        // present but empty is kept, and a missing name is treated like an empty one: both get the
        // stock name.
        QTest::newRow("without address left out, empty address kept, unnamed named")
            << uR"([{"name":"Тизер","iframe_url":"t/1"},{"name":"Пропал"},{"name":"","iframe_url":""},)"
               R"({"iframe_url":"t/3","season":"2"},{"name":"Финал","iframe_url":"t/4","season":"3"}])"_qs
            << QStringList {u"trailer(name=Тизер,url=t/1)"_qs, u"trailer(name=Безымянный трейлер,url=)"_qs,
                   u"trailer(name=Безымянный трейлер,season=2,url=t/3)"_qs, u"trailer(name=Финал,season=3,url=t/4)"_qs};
    }
    void trailers()
    {
        QFETCH(QString, trailers);
        QFETCH(QStringList, expected);
        // Keeps "no list" and "an empty list" apart as inputs; both have to give an empty result.
        std::optional<QList<PlayerTrailer>> list;
        if (!trailers.isEmpty()) {
            list.emplace();
            for (const auto &t : Json::parse(trailers.toStdString()))
                list->append(PlayerTrailer::fromJson(t));
        }
        QCOMPARE(render(MovieUrlsBuilder::createMovieUrlTrailersItems(list)), expected);
    }

    void torrents()
    {
        QList<TorrentUrl> list;
        // The second entry spells its key "Link" with a capital letter and must be read like the
        // first.
        for (const auto &t :
            Json::parse(R"([{"link":"magnet:?xt=1","name":"Фильм 1080p","format":"MKV",)"
                        R"("video":"1920x1080","audio":"AC3","size":"4.1 GB"},{"Link":"magnet:?xt=2"}])"))
            list << TorrentUrl::fromJson(t);
        // Fields the service did not send are absent from the map and not empty, so the second
        // torrent shows nothing but its link.
        QCOMPARE(render(MovieUrlsBuilder::createTorrentUrlItems(list)),
            (QStringList {
                u"torrent(audio=AC3,format=MKV,link=magnet:?xt=1,name=Фильм 1080p,size=4.1 GB,video=1920x1080)"_qs,
                u"torrent(link=magnet:?xt=2)"_qs}));
    }

    // Each kind's rows as the user reads them, including the empty list's single disabled row.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("expected"); // each shown line, rows joined by "|"
        // No JSON for the video kind means no player links. The builder then gives no items, and
        // the text expected here is added by the view itself.
        QTest::newRow("empty list") << u"video"_qs << QString() << QStringList {u"Временно недоступно"_qs};
        QTest::newRow("film voices") << u"video"_qs << uR"({"iframe_url":"p/f","voices":["Дубляж","Оригинал"]})"_qs
                                     << QStringList {u"Выбрать в процессе"_qs, u"Дубляж"_qs, u"Оригинал"_qs};
        // The season is added to the headline of a trailer when it has one: "Финал" with season 3
        // reads "Финал. (Сезон 3)".
        QTest::newRow("trailers")
            << u"trailers"_qs
            << uR"([{"name":"Тизер","iframe_url":"t/1"},{"name":"Финал","iframe_url":"t/2","season":"3"}])"_qs
            << QStringList {u"Тизер"_qs, u"Финал. (Сезон 3)"_qs};
        // The second torrent has neither a name nor details, so it shows the stock name and no
        // further lines.
        QTest::newRow("torrents")
            << u"torrents"_qs
            << uR"([{"link":"magnet:?xt=1","name":"Фильм 1080p","format":"MKV","audio":"AC3","size":"4.1 GB"},{"link":"magnet:?xt=2"}])"_qs
            << QStringList {u"Фильм 1080p|MKV|AC3|4.1 GB"_qs, u"Без имени"_qs};
    }
    void rowTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QStringList, expected);
        QList<MovieUrlItem> items;
        // No download manager is passed, because the texts of the rows do not depend on download
        // states.
        if (kind == u"video") {
            items = MovieUrlsBuilder::createMovieUrlItems(nullptr, QStringLiteral("m1"),
                json.isEmpty() ? std::nullopt : MoviePlayerUrls::fromJsonString(json), {}, {});
        } else if (kind == u"trailers") {
            QList<PlayerTrailer> list;
            for (const auto &t : Json::parse(json.toStdString()))
                list << PlayerTrailer::fromJson(t);
            items = MovieUrlsBuilder::createMovieUrlTrailersItems(list);
        } else {
            QList<TorrentUrl> list;
            for (const auto &t : Json::parse(json.toStdString()))
                list << TorrentUrl::fromJson(t);
            items = MovieUrlsBuilder::createTorrentUrlItems(list);
        }
        // A new fixture for each data row, so no opened row or focus carries over from the row
        // before.
        ComponentUi ui;
        QQuickItem *view = ui.show("MovieUrlsView { width: 600 }", {600, 400});
        QVERIFY(view);
        // The items are set after the view has been created, the same path a running screen takes
        // when its data arrives.
        view->setProperty("items", MovieUrlsBuilder::toQml(items));
        settle();
        QStringList shown;
        // A row's headline and its visible detail lines become one text, so a missing, extra or
        // reordered detail changes the comparison.
        for (QQuickItem *row : shownRows(view))
            shown << (QStringList {rowText(row)} + shownTexts(row, QStringLiteral("movieUrlDetail"))).join(u'|');
        QCOMPARE(shown, expected);
        // Rows stand 8 apart, one under the other.
        const auto rows = shownRows(view);
        // Starts at the second row and so does nothing for a single one. Both edges are taken in
        // scene coordinates because rows can have different parents.
        for (int i = 1; i < rows.size(); ++i) {
            const QRectF above = rows[i - 1]->mapRectToScene(QRectF(0, 0, rows[i - 1]->width(), rows[i - 1]->height()));
            const QRectF below = rows[i]->mapRectToScene(QRectF(0, 0, rows[i]->width(), rows[i]->height()));
            QCOMPARE(below.top() - above.bottom(), 8.0);
        }
        // The empty list's row does nothing; the others act.
        QCOMPARE(rows.at(0)->property("enabled").toBool(), !items.isEmpty());
    }

    // A series in the view: seasons open onto episodes and episodes onto voices, indented; a tap
    // on a voice plays it with its voice, season and episode; the download button reports its row
    // and shows the state of a rebuilt list without closing what the user opened.
    void seriesTree()
    {
        ComponentUi ui;
        // Pictures are written to the fixture's own home and passed as file addresses, so no
        // network is involved.
        const QString still = writePicture(ui.home().filePath(QStringLiteral("still.png")), QColor(0x2f, 0x6d, 0xa8));
        const QString placeholder
            = writePicture(ui.home().filePath(QStringLiteral("ph.png")), QColor(0x55, 0x55, 0x60));
        // A valid address of a file that was never written, used to provoke a picture error.
        const QString broken = QUrl::fromLocalFile(ui.home().filePath(QStringLiteral("missing.jpg"))).toString();
        QVERIFY(!still.isEmpty() && !placeholder.isEmpty());

        // Episode 1 has two voices, episode 2 a broken still, and episode 3 no page at all. Season
        // 2 holds a single episode without voices, which makes it the last row to open.
        const auto urls = MoviePlayerUrls::fromJsonString(
            QStringLiteral(R"({"seasons":[{"season":"1","episodes":[)"
                           R"({"episode":"1","iframe_url":"p/1/1","voices":["Дубляж","Оригинал"]},)"
                           R"({"episode":"2","iframe_url":"p/1/2","voices":["Дубляж"],"iframe_poster":"%1"},)"
                           R"({"episode":"3","name":"Без страницы","release_world":"2021-01-20"}]},)"
                           R"({"season":"2","episodes":[{"episode":"1","iframe_url":"p/2/1","voices":[]}]}]})")
                .arg(broken));
        // Metadata for season 1, episode 1 alone: it is the one row with a description and a good
        // still of its own.
        const auto seasons = seasonsFrom(QStringLiteral(R"([{"season":"1","series":[)"
                                                        R"({"episode":"1","title":"Пилот","date":"2021-01-06",)"
                                                        R"("descr":"Команда собирается впервые.","snap":"%1"}]}])")
                                             .arg(still)
                                             .toUtf8());
        // Called again later to get a list of the same shape. The one watched pair marks episode 2
        // of season 1.
        const auto build = [&] {
            return MovieUrlsBuilder::toQml(MovieUrlsBuilder::createMovieUrlItems(
                nullptr, QStringLiteral("m1"), urls, seasons, {qMakePair(u"1"_qs, u"2"_qs)}));
        };

        QQuickItem *page = ui.show(R"(
Rectangle {
    width: 720
    height: 1000
    color: ZYNTheme.background
    MovieUrlsView { objectName: "list"; x: 24; y: 24; width: parent.width - 48 }
})",
            {720, 1000});
        QVERIFY(page);
        QQuickItem *view = findNamed(page, QStringLiteral("list"));
        QVERIFY(view);
        // Set before the items, so that a row without a still can use the placeholder from its
        // first load on.
        view->setProperty("placeholderImage", placeholder);
        view->setProperty("items", build());
        settle();
        QQuickWindow *w = ui.window();
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // signature as text, with QVariant for each untyped argument.
        QSignalSpy play(view, SIGNAL(play(QString, QVariant, QVariant, QVariant)));
        QSignalSpy download(view, SIGNAL(download(QVariant)));
        QSignalSpy expandLast(view, SIGNAL(expandLast()));
        // Both seasons start closed: none of the episode rows is visible until a season is opened.
        QCOMPARE(shownRowTexts(view), (QStringList {u"Сезон №1"_qs, u"Сезон №2"_qs}));

        // The last row reports its opening, not its closing; the first does not report.
        click(w, rowNamed(view, u"Сезон №2"_qs));
        QCOMPARE(expandLast.size(), 1);
        QCOMPARE(shownRowTexts(view), (QStringList {u"Сезон №1"_qs, u"Сезон №2"_qs, u"Эпизод №1"_qs}));
        // Its nested last row passes it on: the last episode opening is the page's last row too.
        click(w, rowNamed(view, u"Эпизод №1"_qs));
        QCOMPARE(expandLast.size(), 2);
        QCOMPARE(shownRowTexts(view).mid(2), (QStringList {u"Эпизод №1"_qs, u"Выбрать в процессе"_qs}));
        // Closing season 2 hides its open episode and voice rows with it, so the row positions
        // used below are counted with season 1 alone open.
        click(w, rowNamed(view, u"Сезон №2"_qs));
        QCOMPARE(expandLast.size(), 2);
        click(w, rowNamed(view, u"Сезон №1"_qs));
        QCOMPARE(expandLast.size(), 2);
        QCOMPARE(shownRowTexts(view),
            (QStringList {u"Сезон №1"_qs, u"Эпизод №1: Пилот"_qs, u"Эпизод №2"_qs, u"Эпизод №3: Без страницы"_qs,
                u"Сезон №2"_qs}));
        // The row items are kept in variables and used through most of the test, which works as
        // long as the rows are not built anew.
        QQuickItem *season1 = rowNamed(view, u"Сезон №1"_qs);
        QQuickItem *episode1 = rowNamed(view, u"Эпизод №1: Пилот"_qs);
        QVERIFY(episode1->mapToScene({0, 0}).x() > season1->mapToScene({0, 0}).x()); // indented

        // Episode rows: date, watched mark, info button only with a description, stills.
        QCOMPARE(shownTexts(episode1, QStringLiteral("movieUrlDetail")), QStringList {u"2021-01-06"_qs});
        QVERIFY(part(episode1, QStringLiteral("movieUrlInfo"))->isVisible());
        QVERIFY(!part(episode1, QStringLiteral("movieUrlWatched"))->isVisible());
        QQuickItem *episode2 = rowNamed(view, u"Эпизод №2"_qs);
        QQuickItem *episode3 = rowNamed(view, u"Эпизод №3: Без страницы"_qs);
        // Episode 2 is the reverse of episode 1: watched, but with no description and therefore no
        // info button.
        QVERIFY(part(episode2, QStringLiteral("movieUrlWatched"))->isVisible());
        QVERIFY(!part(episode2, QStringLiteral("movieUrlInfo"))->isVisible());
        QCOMPARE(shownTexts(episode3, QStringLiteral("movieUrlDetail")), QStringList {u"2021-01-20"_qs});
        // Its own still, then the placeholder; a picture that fails leaves a 40-wide space.
        const auto stillStatus
            = [](QQuickItem *row) { return part(row, QStringLiteral("movieUrlStill"))->property("status").toInt(); };
        // Pictures load in the background, so their status is polled. The episode with the missing
        // file must end in an error and not fall back to the placeholder.
        QTRY_COMPARE(stillStatus(episode1), int(PosterPicture::Ready));
        QTRY_COMPARE(stillStatus(episode3), int(PosterPicture::Ready));
        QTRY_COMPARE(stillStatus(episode2), int(PosterPicture::Error));
        // An own still and the placeholder take the same width, so the texts of the rows line up.
        QCOMPARE(part(episode1, QStringLiteral("movieUrlImage"))->width(), 114.0);
        QCOMPARE(part(episode3, QStringLiteral("movieUrlImage"))->width(), 114.0);
        QCOMPARE(part(episode2, QStringLiteral("movieUrlImage"))->width(), 40.0);
        QVERIFY(part(episode2, QStringLiteral("movieUrlImage"))->isVisible());
        // Confirms that the ready picture of episode 3 really is the placeholder.
        QCOMPARE(part(episode3, QStringLiteral("movieUrlStill"))->property("source").toUrl(), QUrl(placeholder));
        QCOMPARE(part(episode1, QStringLiteral("movieUrlImage"))->height(), 64.0);

        // The description: by the info button, and by a long press ("Описание отсутвует" without one).
        QCOMPARE(shownTexts(episode1, QStringLiteral("movieUrlDescription")), QStringList());
        // The same item shows the description for the button and for the long press, so both are
        // checked by the same name.
        click(w, part(episode1, QStringLiteral("movieUrlInfo")));
        QCOMPARE(shownTexts(episode1, QStringLiteral("movieUrlDescription")),
            QStringList {u"Команда собирается впервые."_qs});
        // Pressed and released by hand because a mouseClick would be too short; the button is held
        // down for 1200 ms to count as a long press.
        QTest::mousePress(w, Qt::LeftButton, {}, centerOf(episode3));
        QTest::qWait(1200);
        QTest::mouseRelease(w, Qt::LeftButton, {}, centerOf(episode3));
        settle();
        QCOMPARE(shownTexts(episode3, QStringLiteral("movieUrlDescription")), QStringList {u"Описание отсутвует"_qs});
        QVERIFY(rowNamed(view, u"Эпизод №3: Без страницы"_qs)); // the long press did not open it
        // Still five rows, two seasons and three episodes: releasing the button after a long press
        // must not count as a tap.
        QCOMPARE(shownRowTexts(view).size(), 5);

        // An episode without a page opens onto the single disabled row.
        click(w, episode3);
        // Index 4 is the place right below episode 3: season 1 and its three episodes take 0 to 3,
        // and season 2 moves down to 5.
        QCOMPARE(shownRowTexts(view).mid(4, 1), QStringList {u"Временно недоступно"_qs});
        // Closed again, so that the positions counted in the next checks hold.
        click(w, episode3);

        // Voices: the page's choice first; a tap plays with voice, season and episode.
        click(w, episode1);
        // Season 1 and episode 1 take positions 0 and 1, so the three voices start at 2.
        QCOMPARE(shownRowTexts(view).mid(2, 3), (QStringList {u"Выбрать в процессе"_qs, u"Дубляж"_qs, u"Оригинал"_qs}));
        click(w, rowNamed(view, u"Дубляж"_qs));
        QCOMPARE(play.size(), 1);
        QCOMPARE(play.at(0).at(0).toString(), u"p/1/1"_qs);
        QCOMPARE(plain(play.at(0).at(1)).toString(), u"Дубляж"_qs);
        QCOMPARE(plain(play.at(0).at(2)).toString(), u"1"_qs);
        QCOMPARE(plain(play.at(0).at(3)).toString(), u"1"_qs);
        click(w, rowNamed(view, u"Выбрать в процессе"_qs));
        QCOMPARE(play.size(), 2);
        // The page's choice plays with a null voice, while season and episode are still passed.
        QVERIFY(plain(play.at(1).at(1)).isNull());
        QCOMPARE(plain(play.at(1).at(2)).toString(), u"1"_qs);

        // The download button: on voice rows with a voice only; it hands over the row.
        QVERIFY(!part(rowNamed(view, u"Выбрать в процессе"_qs), QStringLiteral("movieUrlDownload"))->isVisible());
        // The button is looked up inside its row, since each voice row has an item of that name.
        QQuickItem *dub = part(rowNamed(view, u"Дубляж"_qs), QStringLiteral("movieUrlDownload"));
        QVERIFY(dub->isVisible());
        QCOMPARE(dub->property("downloadState").toString(), u"available"_qs);
        click(w, dub);
        QCOMPARE(download.size(), 1);
        // Two plays came from the rows tapped before; a third would mean that the tap on the
        // button also reached the row beneath it.
        QCOMPARE(play.size(), 2); // the row itself did not play
        const QVariantMap offered = plain(download.at(0).at(0)).toMap();
        // The whole item map is handed over, so the receiver can tell which voice and episode to
        // download without asking the view again.
        QCOMPARE(offered.value(QStringLiteral("voice")).toString(), u"Дубляж"_qs);
        QCOMPARE(offered.value(QStringLiteral("episode")).toString(), u"1"_qs);
        QCOMPARE(offered.value(QStringLiteral("downloadState")).toString(), u"available"_qs);

        // A rebuilt list of the same shape (a download running, another done) keeps the rows open
        // and shows the new states.
        QVariantList rebuilt = build();
        {
            // Variant maps and lists are copied out by value, so a change to a voice has to be
            // written back level by level: voice, voices, episode, episodes, season. Leaving out
            // one step would lose the change without any error.
            QVariantMap s1 = rebuilt[0].toMap();
            QVariantList episodes = s1[QStringLiteral("episodes")].toList();
            QVariantMap e1 = episodes[0].toMap();
            QVariantList voices = e1[QStringLiteral("voices")].toList();
            // Index 0 is the page's choice, so 1 is "Дубляж" and 2 is "Оригинал".
            QVariantMap v1 = voices[1].toMap();
            v1[QStringLiteral("downloadState")] = u"inProgress"_qs;
            v1[QStringLiteral("downloadProgress")] = 0.4;
            voices[1] = v1;
            QVariantMap v2 = voices[2].toMap();
            v2[QStringLiteral("downloadState")] = u"downloaded"_qs;
            voices[2] = v2;
            e1[QStringLiteral("voices")] = voices;
            episodes[0] = e1;
            s1[QStringLiteral("episodes")] = episodes;
            rebuilt[0] = s1;
        }
        // Assigned as a whole, the way a screen passes on a rebuilt list. The view has to tell by
        // the shape that these are the same rows.
        view->setProperty("items", rebuilt);
        settle();
        QCOMPARE(shownRowTexts(view).mid(0, 5),
            (QStringList {
                u"Сезон №1"_qs, u"Эпизод №1: Пилот"_qs, u"Выбрать в процессе"_qs, u"Дубляж"_qs, u"Оригинал"_qs}));
        // Looked up afresh, so the check does not depend on whether the row item was kept or
        // replaced.
        dub = part(rowNamed(view, u"Дубляж"_qs), QStringLiteral("movieUrlDownload"));
        QCOMPARE(dub->property("downloadState").toString(), u"inProgress"_qs);
        QCOMPARE(dub->property("progress").toDouble(), 0.4);
        QVERIFY(part(dub, QStringLiteral("downloadRing"))->isVisible());
        QQuickItem *orig = part(rowNamed(view, u"Оригинал"_qs), QStringLiteral("movieUrlDownload"));
        QCOMPARE(orig->property("downloadState").toString(), u"downloaded"_qs);
        // The ring belongs to a running download; a finished one must not show it.
        QVERIFY(!part(orig, QStringLiteral("downloadRing"))->isVisible());
        // The opened description survives the update as well, not just the opened rows.
        QCOMPARE(shownTexts(episode1, QStringLiteral("movieUrlDescription")),
            QStringList {u"Команда собирается впервые."_qs});
        ui.screenshot(QStringLiteral("details-movie-urls.png"));

        // A list of another shape starts closed again.
        view->setProperty("items",
            MovieUrlsBuilder::toQml(MovieUrlsBuilder::createMovieUrlItems(nullptr, QStringLiteral("m1"),
                MoviePlayerUrls::fromJsonString(QStringLiteral(R"({"iframe_url":"p/f","voices":["A"]})")), {}, {})));
        settle();
        // One voice gives one item without a choice in front, and no row of the old tree may be
        // left over.
        QCOMPARE(shownRowTexts(view), QStringList {u"A"_qs});
    }

    // The keyboard: Tab and the arrows walk the rows and their buttons, Enter acts.
    void keyboard()
    {
        ComponentUi ui;
        QQuickItem *view = ui.show("MovieUrlsView { width: 600 }", {600, 500});
        QVERIFY(view);
        // Season 1 has one episode with two voices; season 2 is empty and serves as the neighbour
        // below.
        const auto urls = MoviePlayerUrls::fromJsonString(QStringLiteral(
            R"({"seasons":[{"season":"1","episodes":[{"episode":"1","iframe_url":"p/1","voices":["A","B"]}]},)"
            R"({"season":"2","episodes":[]}]})"));
        view->setProperty(
            "items", MovieUrlsBuilder::toQml(MovieUrlsBuilder::createMovieUrlItems(nullptr, u"m"_qs, urls, {}, {})));
        settle();
        QSignalSpy play(view, SIGNAL(play(QString, QVariant, QVariant, QVariant)));
        QQuickWindow *w = ui.window();
        QQuickItem *season1 = rowNamed(view, u"Сезон №1"_qs);
        // Focus is given directly to the first row, so the walk starts from a known place.
        season1->forceActiveFocus(Qt::TabFocusReason);
        // Both seasons are closed, so the next row down is season 2.
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY(rowNamed(view, u"Сезон №2"_qs)->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Up);
        QVERIFY(season1->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Return);
        settle();
        // Opening season 1 has put its episode between the two seasons, and Tab must follow the
        // new order on screen.
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(rowNamed(view, u"Эпизод №1"_qs)->hasActiveFocus());
        // The context-menu key does what a long press does: the description line, and no opening.
        QQuickItem *episode = rowNamed(view, u"Эпизод №1"_qs);
        QTest::keyClick(w, Qt::Key_Menu);
        settle();
        QCOMPARE(shownTexts(episode, QStringLiteral("movieUrlDescription")), QStringList {u"Описание отсутвует"_qs});
        // Three rows, the two seasons and the episode: had the key opened the episode, its voices
        // would be counted too.
        QCOMPARE(shownRowTexts(view).size(), 3);
        // A second press takes the description away again, so the key works as a toggle.
        QTest::keyClick(w, Qt::Key_Menu);
        settle();
        QCOMPARE(shownTexts(episode, QStringLiteral("movieUrlDescription")), QStringList());
        // Enter on the keypad has a key code of its own; it must open a row just as Return did
        // above.
        QTest::keyClick(w, Qt::Key_Enter);
        settle();
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY(rowNamed(view, u"Выбрать в процессе"_qs)->hasActiveFocus());
        // Every voice has its playlist button after it, a named one its download button too.
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY(
            part(rowNamed(view, u"Выбрать в процессе"_qs), QStringLiteral("movieUrlAddToPlaylist"))->hasActiveFocus());
        // The page's choice has no download button to stop at, so one step leads from its playlist
        // button to voice A.
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY(rowNamed(view, u"A"_qs)->hasActiveFocus());
        // Tab and Down take the same path through the row and its buttons, so the test switches
        // between them on the way.
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(part(rowNamed(view, u"A"_qs), QStringLiteral("movieUrlAddToPlaylist"))->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(part(rowNamed(view, u"A"_qs), QStringLiteral("movieUrlDownload"))->hasActiveFocus());
        // Down from the last button of A leads to the next row and not to the same button in the
        // row below.
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY(rowNamed(view, u"B"_qs)->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Return);
        // A single play in the whole walk: moving the focus and opening rows must not start
        // anything.
        QCOMPARE(play.size(), 1);
        QCOMPARE(plain(play.at(0).at(1)).toString(), u"B"_qs);
    }

    // A real download from the stand-in, slowed down: its voice is in progress with a fraction
    // while it runs and downloaded, with its file, once done.
    void aRunningDownloadIsInProgressThenDownloaded()
    {
        demo::DemoService &service = *m_service;
        // At 512 KiB per second the 1 MiB file asked for below takes about two seconds, long
        // enough to observe the running state and well within the 20-second limit at the end.
        service.addFault({.pathPrefix = "/files/blob", .host = "downloads", .trickleBytesPerSecond = 512 * 1024});

        // The home, the dialog and the services are declared before the manager, so they are still
        // there when it is destroyed.
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("Сериал s1e1.mp4"));
        MovieDownloadManager::Services services;
        services.saveDialog = &dialog;
        services.listFile = home.filePath(QStringLiteral("root/downloads.json"));
        services.trustedCaFile = QString::fromStdString(service.caCertPath());
        MovieDownloadManager downloads(services);
        zyn::waitFor(downloads.ensureLoaded());

        const auto urls = MoviePlayerUrls::fromJsonString(QStringLiteral(
            R"({"seasons":[{"season":"1","episodes":[{"episode":"1","iframe_url":"p/1","voices":["Дубляж","Оригинал"]}]}]})"));
        // Builds the items anew on each call, so it reports the manager's state at that moment.
        // Index 0 is the page's choice, 1 is "Дубляж" and 2 is "Оригинал". The button is returned
        // as a copy and does not change later.
        const auto voiceOf = [&](int index) {
            const auto items = MovieUrlsBuilder::createMovieUrlItems(&downloads, QStringLiteral("s9"), urls, {}, {});
            return std::get<SeasonButton>(items.at(0)).episodes.at(0).voices.at(index);
        };
        QCOMPARE(voiceOf(1).downloadState, DownloadVoiceState::available);

        MovieDownloadManager::StartRequest request;
        // Title id, voice, season and episode must equal those used for the items, because the
        // builder matches a download to a voice by these four.
        request.movieId = QStringLiteral("s9");
        request.movieTitle = QStringLiteral("Сериал");
        request.voice = QStringLiteral("Дубляж");
        request.season = QStringLiteral("1");
        request.episode = QStringLiteral("1");
        request.url = QString::fromStdString(service.hosts().base(demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(1024 * 1024);
        // Comes back once the download has been started, not when it is complete; the dialog
        // answers at once with the path set above.
        const auto started = zyn::waitFor(downloads.startWithSaveDialog(request));
        QVERIFY(started);

        // Waits for the first bytes, since a fraction of exactly 0 would fail the check below.
        QTRY_VERIFY_WITH_TIMEOUT(downloads.findById(started->id)->bytesReceived > 0, 10000);
        // One snapshot is used for all the checks that follow. Asking again each time could give a
        // different progress, and the comparison with the map would then fail at random.
        const VoiceButton running = voiceOf(1);
        QCOMPARE(running.downloadState, DownloadVoiceState::inProgress);
        QVERIFY(running.downloadProgress);
        // Both ends are excluded: some of the file has arrived, but not all of it.
        QVERIFY(*running.downloadProgress > 0 && *running.downloadProgress < 1);
        QCOMPARE(running.downloadId, started->id);
        const QVariantMap runningMap = MovieUrlsBuilder::toQml({running}).at(0).toMap();
        QCOMPARE(runningMap.value(QStringLiteral("downloadState")).toString(), u"inProgress"_qs);
        QCOMPARE(runningMap.value(QStringLiteral("downloadProgress")).toDouble(), *running.downloadProgress);
        // The other voice of the same episode is not touched.
        QCOMPARE(voiceOf(2).downloadState, DownloadVoiceState::available);

        // Polls with a new build each time until the manager reports the end; a download that
        // fails would never reach this state and runs into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(voiceOf(1).downloadState, DownloadVoiceState::downloaded, 20000);
        const VoiceButton done = voiceOf(1);
        // The saved file is a pair of folder and name, split from the single path that the dialog
        // gave.
        QCOMPARE(done.savedFile, qMakePair(home.path(), u"Сериал s1e1.mp4"_qs));
        QVERIFY(!done.downloadProgress);
        // Once there is no progress the key is left out of the map altogether, so the view cannot
        // show an old fraction.
        QVERIFY(!MovieUrlsBuilder::toQml({done}).at(0).toMap().contains(QStringLiteral("downloadProgress")));
    }
};

// The view tests need a GUI application, which this macro creates before it runs the slots.
QTEST_MAIN(TestMovieUrls)
#include "test_movie_urls.moc"
