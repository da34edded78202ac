// The playable items of a title: the season, episode and voice tree built from the player links,
// the title's season list and its watched parts, with each voice's download state read from a real
// download manager (its list written as a returning user has it, and a real download from the
// stand-in service); torrents and trailers.
#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"
#include "test_env.h"
#include "test_files.h"
#include "ui/screens/details/movie_urls_builder.h"

#include "demo_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyn;

namespace {

// An item map as one line: its kind, its scalar fields in key order, then its sub-items. The
// temporary home is written "~" so the expected texts stay fixed.
QString render(const QVariant &value, const QString &home)
{
    const QVariantMap m = value.toMap();
    QStringList fields;
    QString children;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (it.key() == u"kind")
            continue;
        if (it.key() == u"episodes" || it.key() == u"voices") {
            QStringList sub;
            for (const QVariant &child : it.value().toList())
                sub << render(child, home);
            children = u'[' + sub.join(QStringLiteral(", ")) + u']';
            continue;
        }
        QString text = it.value().typeId() == QMetaType::Bool ? (it.value().toBool() ? u"yes"_qs : u"no"_qs)
                                                              : it.value().toString();
        if (!home.isEmpty())
            text.replace(home, QStringLiteral("~"));
        fields << it.key() + u'=' + text;
    }
    return m.value(QStringLiteral("kind")).toString() + u'(' + fields.join(u',') + u')' + children;
}

QStringList render(const QList<MovieUrlItem> &items, const QString &home = {})
{
    QStringList out;
    for (const QVariant &v : MovieUrlsBuilder::toQml(items))
        out << render(v, home);
    return out;
}

QList<MovieSeason> seasonsFrom(const QByteArray &json)
{
    QList<MovieSeason> out;
    if (json.isEmpty())
        return out;
    for (const auto &s : Json::parse(json.toStdString()))
        out << MovieSeason::fromJson(s);
    return out;
}

QList<QPair<QString, QString>> pairsFrom(const QStringList &texts)
{
    QList<QPair<QString, QString>> out;
    for (const QString &t : texts)
        out << qMakePair(t.section(u'|', 0, 0), t.section(u'|', 1));
    return out;
}

// The user's answer to the save dialog, given by the test.
class AnsweringDialog : public SaveDialog
{
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

DownloadEntry entry(const QString &movieId, const QString &voice, std::optional<QString> season,
    std::optional<QString> episode, const QString &savePath, DownloadStatus status)
{
    return DownloadEntry::create(movieId, QStringLiteral("Фильм"), std::nullopt, voice, std::move(season),
        std::move(episode), QStringLiteral("cdn/v.mp4"), savePath, std::nullopt, std::nullopt)
        .copyWith({.status = status, .bytesReceived = 10, .totalBytes = 10});
}

} // namespace

class TestMovieUrls : public QObject
{
    Q_OBJECT

    // The download list of a returning user, read by a real manager.
    std::unique_ptr<TempHome> m_home;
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
        QVERIFY2(m_service->start(&error), error.c_str());

        m_home = std::make_unique<TempHome>();
        const QString dl = m_home->filePath(QStringLiteral("Видео"));
        writeFile(dl + QStringLiteral("/Фильм (Готово).mp4"), QByteArray(10, 'v'));
        writeFile(dl + QStringLiteral("/s1e2.mp4"), QByteArray(10, 'v'));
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
        writeFile(listFile, QByteArray::fromStdString(DownloadEntry::encodeList(list)));
        m_downloads = std::make_unique<MovieDownloadManager>(MovieDownloadManager::Services {.listFile = listFile});
        zyn::waitFor(m_downloads->ensureLoaded());
        QCOMPARE(m_downloads->entries().size(), 5);
    }
    void cleanupTestCase()
    {
        m_downloads.reset();
        m_home.reset();
    }

    void videoItems_data()
    {
        QTest::addColumn<QString>("playerUrls"); // JSON; empty: none
        QTest::addColumn<QByteArray>("seasons"); // the title's season list
        QTest::addColumn<QStringList>("watched"); // "season|episode"
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no player links") << QString() << QByteArray() << QStringList() << QStringList();
        QTest::newRow("film with one voice: that voice only")
            << R"({"iframe_url":"p/f","voices":["Свежий"]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=available,pageUrl=p/f,voice=Свежий)"_qs};
        QTest::newRow("film without voices: the page chooses")
            << R"({"iframe_url":"p/f","voices":[]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=unavailable,pageUrl=p/f)"_qs};
        QTest::newRow("film with three voices: the page's choice first")
            << R"({"iframe_url":"p/f","voices":["A","B","C"]})" << QByteArray() << QStringList()
            << QStringList {u"voice(downloadState=unavailable,pageUrl=p/f)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=A)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=B)"_qs,
                   u"voice(downloadState=available,pageUrl=p/f,voice=C)"_qs};
        QTest::newRow("film with an empty page address: nothing")
            << R"({"iframe_url":"","voices":["A"]})" << QByteArray() << QStringList() << QStringList();
        QTest::newRow("seasons and a page address: only the seasons")
            << R"({"iframe_url":"p/f","voices":["A"],"seasons":[{"season":"1","episodes":[)"
               R"({"episode":"1","iframe_url":"p/1/1","voices":["A"]}]}]})"
            << QByteArray() << QStringList()
            << QStringList {u"season(season=1)[episode(episode=1,isWatched=no)"
                            "[voice(downloadState=available,episode=1,pageUrl=p/1/1,season=1,voice=A)]]"_qs};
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
        QTest::newRow("watched: whole numbers or trimmed texts")
            << R"({"seasons":[{"season":"2","episodes":[{"episode":"3"},{"episode":"4"}]},)"
               R"({"season":"1a","episodes":[{"episode":"1"}]},{"season":"1","episodes":[{"episode":"1"}]}]})"
            << QByteArray() << QStringList {u"02| 3 "_qs, u" 1a |1"_qs, u"3|4"_qs}
            << QStringList {
                   u"season(season=2)[episode(episode=3,isWatched=yes)[], episode(episode=4,isWatched=no)[]]"_qs,
                   u"season(season=1a)[episode(episode=1,isWatched=yes)[]]"_qs,
                   u"season(season=1)[episode(episode=1,isWatched=no)[]]"_qs};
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
        const std::optional<MoviePlayerUrls> urls
            = playerUrls.isEmpty() ? std::nullopt : MoviePlayerUrls::fromJsonString(playerUrls);
        QVERIFY(playerUrls.isEmpty() || urls);
        const auto items = MovieUrlsBuilder::createMovieUrlItems(
            m_downloads.get(), QStringLiteral("m1"), urls, seasonsFrom(seasons), pairsFrom(watched));
        QCOMPARE(render(items, m_home->path()), expected);
    }

    void withoutADownloadManagerEveryVoiceCanStillBeOffered()
    {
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
        for (const auto &t :
            Json::parse(R"([{"link":"magnet:?xt=1","name":"Фильм 1080p","format":"MKV",)"
                        R"("video":"1920x1080","audio":"AC3","size":"4.1 GB"},{"Link":"magnet:?xt=2"}])"))
            list << TorrentUrl::fromJson(t);
        QCOMPARE(render(MovieUrlsBuilder::createTorrentUrlItems(list)),
            (QStringList {
                u"torrent(audio=AC3,format=MKV,link=magnet:?xt=1,name=Фильм 1080p,size=4.1 GB,video=1920x1080)"_qs,
                u"torrent(link=magnet:?xt=2)"_qs}));
    }

    // A real download from the stand-in, slowed down: its voice is in progress with a fraction
    // while it runs and downloaded, with its file, once done.
    void aRunningDownloadIsInProgressThenDownloaded()
    {
        demo::DemoService &service = *m_service;
        service.addFault({.pathPrefix = "/files/blob", .host = "downloads", .trickleBytesPerSecond = 512 * 1024});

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
        const auto voiceOf = [&](int index) {
            const auto items = MovieUrlsBuilder::createMovieUrlItems(&downloads, QStringLiteral("s9"), urls, {}, {});
            return std::get<SeasonButton>(items.at(0)).episodes.at(0).voices.at(index);
        };
        QCOMPARE(voiceOf(1).downloadState, DownloadVoiceState::available);

        MovieDownloadManager::StartRequest request;
        request.movieId = QStringLiteral("s9");
        request.movieTitle = QStringLiteral("Сериал");
        request.voice = QStringLiteral("Дубляж");
        request.season = QStringLiteral("1");
        request.episode = QStringLiteral("1");
        request.url = QString::fromStdString(service.hosts().base(demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(1024 * 1024);
        const auto started = zyn::waitFor(downloads.startWithSaveDialog(request));
        QVERIFY(started);

        QTRY_VERIFY_WITH_TIMEOUT(downloads.findById(started->id)->bytesReceived > 0, 10000);
        const VoiceButton running = voiceOf(1);
        QCOMPARE(running.downloadState, DownloadVoiceState::inProgress);
        QVERIFY(running.downloadProgress);
        QVERIFY(*running.downloadProgress > 0 && *running.downloadProgress < 1);
        QCOMPARE(running.downloadId, started->id);
        const QVariantMap runningMap = MovieUrlsBuilder::toQml({running}).at(0).toMap();
        QCOMPARE(runningMap.value(QStringLiteral("downloadState")).toString(), u"inProgress"_qs);
        QCOMPARE(runningMap.value(QStringLiteral("downloadProgress")).toDouble(), *running.downloadProgress);
        // The other voice of the same episode is not touched.
        QCOMPARE(voiceOf(2).downloadState, DownloadVoiceState::available);

        QTRY_COMPARE_WITH_TIMEOUT(voiceOf(1).downloadState, DownloadVoiceState::downloaded, 20000);
        const VoiceButton done = voiceOf(1);
        QCOMPARE(done.savedFile, qMakePair(home.path(), u"Сериал s1e1.mp4"_qs));
        QVERIFY(!done.downloadProgress);
        QVERIFY(!MovieUrlsBuilder::toQml({done}).at(0).toMap().contains(QStringLiteral("downloadProgress")));
    }
};

QTEST_MAIN(TestMovieUrls)
#include "test_movie_urls.moc"
