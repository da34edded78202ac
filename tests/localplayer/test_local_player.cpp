// The local player in the real root view, over the real download manager and its list file, the
// real playback positions and the libmpv engine, with the stand-in service stopped and the
// computer offline: a voice downloaded from the details screen through the stand-in plays from its
// "Смотреть" (time advancing, seeking back, the sound, Escape back); a finished card's "Смотреть"
// plays a long file with the keys (seek, volume, mute, pause, full screen); a part left unfinished
// is offered to continue and is recorded for the home row, which plays it again; the audio and
// subtitle tracks of a file that has two are chosen; and a file that cannot be played says why and
// offers the system's player (the URL launcher, faked). Screenshots of each go to test-artifacts/.
#include "app_fixture.h"

#include "data/downloads/movie_download_manager.h"
#include "data/playback_positions.h"
#include "media_files.h"
#include "navigation/app_router.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"
#include "state/app_view_model.h"
#include "test_files.h"
#include "test_paths.h"
#include "ui/screens/details/details_view_model.h"
#include "ui/screens/downloads/downloads_view_model.h"
#include "ui/screens/localplayer/local_player_view_model.h"

#include <QDir>
#include <QTest>

using namespace zyn;

namespace {

// Milliseconds, and an upper limit rather than a delay: the waits below poll and end as soon as
// their condition holds, so a large value costs time only when a test fails.
constexpr int kPlayTimeout = 20000;

// Answers at once with `folder` joined to the suggested name, so a download runs without a dialog
// on the screen. `folder` has to be set before the first download; left empty, the path would be
// relative to the working directory.
class FolderSaveDialog : public SaveDialog
{
public:
    QString folder;
    QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString) override
    {
        co_return QDir(folder).filePath(suggestedFileName);
    }
};

// Finishes at once and does nothing, so that no file manager opens during a test run.
class QuietRevealer : public FileRevealer
{
public:
    QCoro::Task<> reveal(QString) override { co_return; }
};

// Gives the path of a generated media file in the build directory, which the tests share. On
// failure it logs the reason and returns an empty path, so a caller that needs the file has to
// check; `initTestCase` does this for the kinds used here.
QString mediaFile(media::Kind kind)
{
    QString error;
    const QString path = media::make(kind, zyn::test::buildDir() + QStringLiteral("/test-media"), &error);
    if (path.isEmpty())
        qWarning("%s", qPrintable(error));
    return path;
}

// A download as the list file keeps it: of title `movieId` in `voice`, saved at `path`.
DownloadEntry entryFor(const QString &movieId, const QString &title, const QString &voice, const QString &path,
    DownloadStatus status = DownloadStatus::completed)
{
    // The size is read from the disk at this moment, so the file must be written before the entry
    // is made. For a missing file QFileInfo gives 0. Received and total bytes are the same
    // whatever `status` says, so a failed or canceled entry differs from a completed one by its
    // status alone.
    const qint64 size = QFileInfo(path).size();
    return DownloadEntry::create(movieId, title, std::nullopt, voice, std::nullopt, std::nullopt,
        QStringLiteral("https://127.0.0.1:1/file.mp4"), path, std::nullopt, std::nullopt)
        .copyWith({.status = status, .bytesReceived = size, .totalBytes = size});
}

// A base of its own, listed before `AppFixture` in `LocalApp`, because C++ builds bases in that
// order: the two fakes already exist when the fixture's constructor takes their addresses, and
// they are destroyed after it. As members of `LocalApp` they would be built too late and go too
// early.
struct LocalEdges
{
    FolderSaveDialog saveDialog;
    QuietRevealer revealer;
};

// One running application with a private home, built anew by each test that needs one, so
// downloads, positions and preferences do not pass from test to test. The usual order is:
// construct, check `error`, go offline, open a screen or `run()`, then play.
struct LocalApp : LocalEdges, AppFixture
{
    // `entries`: the list file before the start, made once the private home exists.
    explicit LocalApp(std::function<QList<DownloadEntry>(LocalApp &)> entries = {})
        : AppFixture(
            {.edges = {.saveDialog = &saveDialog, .revealer = &revealer}, .beforeBuild = [this, entries](AppFixture &) {
                 // `entries` gets this object before its constructor body has run, so it can use
                 // `home()` and `place()` but not count on anything set up in the body below.
                 // Without `entries` no list file is written and the app starts with none from
                 // here.
                 if (entries)
                     writeFile(home().filePath(QStringLiteral("root/downloads.json")),
                         QByteArray::fromStdString(DownloadEntry::encodeList(entries(*this))));
             }})
    {
        // A fixture that failed to start is left as it is; the tests look at `error` before they
        // do anything else with the object.
        if (!error.isEmpty())
            return;
        // Set after the fixture is built, which is early enough: the fixture was given a pointer
        // to the dialog, and the folder is read when a save path is asked for.
        saveDialog.folder = home().filePath(QStringLiteral("Загрузки"));
        QDir().mkpath(saveDialog.folder);
    }

    // A media file copied into the private home, as a download leaves it.
    QString place(media::Kind kind, const QString &name)
    {
        // The folder is made here too, because the `entries` callback can call this before the
        // constructor body creates it. QFile::copy does not replace an existing file, so each file
        // placed in one home needs its own name.
        const QString to = home().filePath(QStringLiteral("Загрузки/") + name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(mediaFile(kind), to);
        return to;
    }

    // The network goes: the stand-in stops and the computer says it is offline.
    void goOffline()
    {
        // Both halves are needed for the case under test: the stopped service answers nothing, and
        // the connectivity flag lets the app know it is offline instead of finding out from
        // requests.
        demo.service->stop();
        connectivity.setOffline(true);
    }

    // Looked up afresh on each call and null while there is no local player screen. The tests use
    // that null as the sign that the player has closed; a pointer kept from before the closing
    // must be replaced by a new call.
    [[nodiscard]] LocalPlayerViewModel *player() const
    {
        return vmOf<LocalPlayerViewModel>(QStringLiteral("localPlayerScreen"));
    }
    // The local player on top, its file opened (playing, paused or failed).
    [[nodiscard]] bool playerOpened() const
    {
        // A failed file counts as opened too, so a test that expects playback still checks
        // `failed()` or `playing()` afterwards. The player is fetched again on each poll, since
        // the screen may appear only after the wait has begun. A view model alone is not enough:
        // the page must be on top, and the engine must have left Idle.
        return QTest::qWaitFor(
            [this] {
                LocalPlayerViewModel *p = player();
                return p && app->router()->currentPage().screen == u"LocalPlayerScreen"
                    && (p->failed() || (!p->waiting() && p->mpv().state() != MpvPlayer::State::Idle));
            },
            kPlayTimeout);
    }
    // Measures from the position at the moment of the call, not from the start of the file: called
    // at 4000 with the default 1000, it waits for 5000. It returns false at once without a player,
    // and false when the time runs out.
    [[nodiscard]] bool timeAdvances(int byMs = 1000) const
    {
        LocalPlayerViewModel *p = player();
        if (!p)
            return false;
        const qint64 from = p->positionMs();
        return QTest::qWaitFor([p, from, byMs] { return p->positionMs() >= from + byMs; }, kPlayTimeout);
    }
    // The picture shows frames of the file, not the black of no frame.
    [[nodiscard]] bool framesShown() const
    {
        // The surface counts the frames it has taken, and more than 3 are asked for, so a single
        // first frame does not pass for a moving picture. A missing surface gives false rather
        // than a crash.
        QQuickItem *surface = named(QStringLiteral("videoSurface"));
        return surface
            && QTest::qWaitFor([surface] { return surface->property("framesTaken").toInt() > 3; }, kPlayTimeout);
    }
    // Moves the pointer over the picture, so the controls show.
    void wakeControls() const
    {
        // Two moves, because one to the place where the pointer already rests might not count as a
        // movement. The first goes 7 pixels below the middle, so the second is a real change of
        // position. The check at the end returns from this helper alone when it fails; the test is
        // marked as failed, but its next lines still run.
        QTest::mouseMove(window(), QPoint(window()->width() / 2, window()->height() / 2 + 7));
        QTest::mouseMove(window(), QPoint(window()->width() / 2, window()->height() / 2));
        QTRY_VERIFY(player() && player()->controlsVisible());
    }
};

// The row of the details screen's "Видео" tab with this voice's "Смотреть".
QQuickItem *watchOn(QQuickItem *screen)
{
    // Buttons of voices that have no finished file can be in the item tree but hidden, so the
    // visible one is searched for. Null means that there is nothing to watch yet, which the
    // download test checks before it starts the download.
    for (QQuickItem *button : findAllNamed(screen, QStringLiteral("movieUrlWatchDownload")))
        if (button->isVisible())
            return button;
    return nullptr;
}

// Searches the nested rows depth first, in list order, and looks into a row's "episodes" before
// its "voices". A row without such a list gives an empty one, which ends the recursion. An empty
// map as the result means that no voice was found.
QVariantMap firstVoice(const QVariantList &items)
{
    for (const QVariant &v : items) {
        const QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("kind")).toString() == u"voice" && row.contains(QStringLiteral("voice")))
            return row;
        for (const char *nested : {"episodes", "voices"}) {
            const QVariantMap found = firstVoice(row.value(QString::fromLatin1(nested)).toList());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

class TestLocalPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions of the class, so the cause is shown
        // once, and `place()` can copy these two kinds without checking the path again.
        for (const media::Kind kind : {media::Kind::Long, media::Kind::Tracks})
            QVERIFY(!mediaFile(kind).isEmpty());
    }

    void theEntrysPartIsTheMoviePlayersKey_data()
    {
        QTest::addColumn<QString>("movieId");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<bool>("keyed");
        // Compared only in the rows where `keyed` is true; in the others it is a filler.
        QTest::addColumn<QString>("keyVoice");
        QTest::newRow("a film's voice") << "1001"
                                        << "Дубляж"
                                        << ""
                                        << "" << true << "Дубляж";
        QTest::newRow("an episode's voice") << "1002"
                                            << "LostFilm"
                                            << "1"
                                            << "3" << true << "LostFilm";
        // The title is known, so there is a key, but the voice in it is empty: "player-123456"
        // names a link and not a translation. The next row has a voice of the same form but
        // "external" in place of a title, and there no key is made at all.
        QTest::newRow("the player page's own link: its voice is none") << "1001"
                                                                       << "player-123456"
                                                                       << ""
                                                                       << "" << true << "";
        QTest::newRow("no title") << "external"
                                  << "player-1"
                                  << ""
                                  << "" << false << "";
        QTest::newRow("no title at all") << ""
                                         << "Дубляж"
                                         << ""
                                         << "" << false << "";
    }
    void theEntrysPartIsTheMoviePlayersKey()
    {
        QFETCH(QString, movieId);
        QFETCH(QString, voice);
        QFETCH(QString, season);
        QFETCH(QString, episode);
        QFETCH(bool, keyed);
        QFETCH(QString, keyVoice);
        // The table writes "none" as an empty string, while the entry wants an empty optional. The
        // key goes back to empty strings: a film's season passes as "" to nullopt and is expected
        // as "" in the key.
        const auto optional = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
        const DownloadEntry e = DownloadEntry::create(movieId, QStringLiteral("Фильм"), std::nullopt, voice,
            optional(season), optional(episode), QStringLiteral("https://dl.test/a.mp4"), QStringLiteral("/tmp/a.mp4"),
            std::nullopt, std::nullopt);
        // This key ties a downloaded file to the positions kept for the same title, season,
        // episode and voice. If its parts changed, a position recorded earlier would no longer be
        // found for the file.
        const std::optional<PlaybackKey> key = LocalPlayerViewModel::playbackKeyOf(e);
        QCOMPARE(key.has_value(), keyed);
        if (keyed)
            QCOMPARE(*key, (PlaybackKey {movieId, season, episode, keyVoice}));
    }

    void aTrackReadsByItsNameOrLanguage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("label");
        // The track's own title wins over its language: "rus" leaves no trace in the label. The
        // codec and the channels follow after the dot, with 6 channels written as 5.1.
        QTest::newRow("its own title") << "Дубляж (Пифагор)"
                                       << "rus"
                                       << "aac" << 6 << false << "Дубляж (Пифагор) · AAC, 5.1";
        QTest::newRow("a language only") << ""
                                         << "eng"
                                         << "opus" << 2 << false << "Английский · OPUS, стерео";
        QTest::newRow("a two-letter language") << ""
                                               << "ru"
                                               << "" << 1 << false << "Русский · моно";
        // A code without a Russian name is shown in capitals, so "fin" gives "FIN". An empty codec
        // and 0 channels add nothing, and the dot goes with them.
        QTest::newRow("an unknown language") << ""
                                             << "fin"
                                             << "" << 0 << false << "FIN";
        // "und" is the standard code for an undetermined language, so it is treated like an empty
        // one and the label falls back to the track's number.
        QTest::newRow("undetermined") << ""
                                      << "und"
                                      << "" << 0 << false << "Дорожка 2";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << 0 << false << "Дорожка 2";
        QTest::newRow("a subtitle file beside it") << ""
                                                   << "rus"
                                                   << "" << 0 << true << "Русский · из файла рядом";
    }
    void aTrackReadsByItsNameOrLanguage()
    {
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(bool, external);
        QFETCH(QString, label);
        MediaTrack t;
        t.id = 2;
        t.title = title;
        t.language = language;
        t.codec = codec;
        t.channels = channels;
        t.external = external;
        // The second argument is the number a nameless track is shown with: 2 gives "Дорожка 2".
        // It plays no part in the rows that have a title or a usable language.
        QCOMPARE(LocalPlayerViewModel::trackLabel(t, 2), label);
    }

    // The journey in small: a voice downloaded from the details screen through the stand-in's
    // download link, then the network goes, and the voice's "Смотреть" plays the file.
    void aDownloadedVoicePlaysWithTheNetworkDown()
    {
        LocalApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QString id;
        // The film must have exactly one voice, because `firstVoice` and `watchOn` each take the
        // first thing they find: with one voice both are sure to mean the same one. The catalogue
        // is searched instead of naming an id, so the test does not depend on a particular title.
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && t.voices.size() == 1 && !t.collapseId.empty() && !t.playerLinksMissing) {
                id = QString::number(t.id);
                break;
            }
        QVERIFY(!id.isEmpty());
        QVERIFY(h.run());
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        DetailsViewModel *details = nullptr;
        // The assignment is inside the retried condition on purpose: the view model is looked up
        // again on each poll until the screen exists and has finished loading.
        QTRY_VERIFY_WITH_TIMEOUT(
            (details = h.vmOf<DetailsViewModel>(QStringLiteral("detailsScreen"))) && !details->isLoading(),
            kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.appViewModel()->playerInfo(), kPlayTimeout);
        h.click(h.named(QStringLiteral("tab1")));
        // Reads the rows anew on each call. A map taken once would be a copy, and its
        // "downloadState" would stay as it was before the download.
        const auto voice = [details] { return firstVoice(details->videoItems()); };
        QTRY_VERIFY(!voice().isEmpty());
        // With no file yet, no button may be visible; this is what makes finding one later a proof
        // that the download brought it.
        QVERIFY(!watchOn(h.named(QStringLiteral("detailsScreen"))));
        details->requestDownloadAction(voice());
        QTRY_COMPARE_WITH_TIMEOUT(
            voice().value(QStringLiteral("downloadState")).toString(), QStringLiteral("downloaded"), 60000);

        // Done only after the download has finished, since the transfer needs the service. From
        // here on the picture and sound can come from nothing but the saved file.
        h.goOffline();
        QQuickItem *watch = nullptr;
        QTRY_VERIFY((watch = watchOn(h.named(QStringLiteral("detailsScreen")))));
        QCOMPARE(watch->property("label").toString(), QStringLiteral("Смотреть"));
        QVERIFY(settlePictures(h.named(QStringLiteral("detailsScreen"))));
        h.screenshot(QStringLiteral("local_player_details_watch.png"));
        h.click(watch);
        QVERIFY(h.playerOpened());
        LocalPlayerViewModel *p = h.player();
        QVERIFY2(!p->failed(), qPrintable(p->failureText()));
        // Shows that the player opened the entry made by this very download, not just some
        // playable file.
        QCOMPARE(p->entry()->id, voice().value(QStringLiteral("downloadId")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        // The 1500 ms matter for the seek below: `before` is then at least 1500 and `before -
        // 1000` at least 500, which a jump to the start can get under. Had less than a second been
        // played, the limit would be negative and no position could meet it.
        QVERIFY(h.timeAdvances(1500));
        QVERIFY(h.framesShown());
        h.wakeControls();
        h.screenshot(QStringLiteral("local_player_playing.png"));

        // Back by 10 s: to its start.
        const qint64 before = p->positionMs();
        h.press(Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(p->positionMs() < before - 1000, kPlayTimeout);
        QCOMPARE(p->seekIcon(), QStringLiteral("replay"));
        // The sound, as the other players keep it.
        h.press(Qt::Key_Down);
        QTRY_COMPARE(p->player()->volumePercent(), 90);
        // The level is checked in three places: the shared player state above, the engine, which
        // follows with a delay and so gets the long limit, and the saved preference below.
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().volume(), 90, kPlayTimeout);
        QCOMPARE(h.preferences()->playerVolume(), 90);

        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("DetailsScreen"));
    }

    // From the downloads screen: a finished card has "Смотреть", a failed one has not; the keys
    // act on the file.
    void aFinishedCardPlaysWithTheKeys()
    {
        QString path;
        // `path` is filled in by the callback through a reference, so it is declared before `h`;
        // the end of the test plays the file by it.
        LocalApp h([&path](LocalApp &a) {
            path = a.place(media::Kind::Long, QStringLiteral("Прибытие_Дубляж.mp4"));
            return QList<DownloadEntry> {
                entryFor(QStringLiteral("1001"), QStringLiteral("Прибытие"), QStringLiteral("Дубляж"), path),
                entryFor(QStringLiteral("1003"), QStringLiteral("Дюна"), QStringLiteral("Оригинал"),
                    a.home().filePath(QStringLiteral("Дюна.mp4")), DownloadStatus::failed)};
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.goOffline();
        QVERIFY(h.open(QStringLiteral("/c"), QStringLiteral("downloadsScreen"), {1100, 760}));
        QQuickItem *finished = nullptr;
        QQuickItem *failed = nullptr;
        // The lambda is called inside the macro, so the search for the cards runs again on each
        // poll until both have been found.
        QTRY_VERIFY([&] {
            // The conditional chooses which of the two pointers is assigned. A card with any other
            // title goes to `failed`, which is right as long as the list file holds exactly these
            // two entries.
            for (QQuickItem *card : findAllNamed(h.screen(), QStringLiteral("downloadCard")))
                (card->property("title").toString() == u"Прибытие" ? finished : failed) = card;
            return finished && failed;
        }());
        QQuickItem *watch = findNamed(finished, QStringLiteral("watchButton"));
        QTRY_VERIFY(watch && watch->isVisible());
        QCOMPARE(watch->property("label").toString(), QStringLiteral("Смотреть"));
        // The failed card has the button as an item but keeps it hidden, so the check is on its
        // visibility and not on its absence.
        QVERIFY(!findNamed(failed, QStringLiteral("watchButton"))->isVisible());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("local_player_downloads_watch.png"));
        h.click(watch);
        QVERIFY(h.playerOpened());
        LocalPlayerViewModel *p = h.player();
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        QCOMPARE(h.textOf(QStringLiteral("localPlayerTitle")), QStringLiteral("Прибытие"));
        QCOMPARE(h.textOf(QStringLiteral("localPlayerSubtitle")), QStringLiteral("Дубляж"));
        // The long file lasts 40 s, which the time bar check below relies on. Half a second is
        // allowed because a container's duration is seldom exactly the length asked for.
        QTRY_VERIFY(std::abs(p->durationMs() - 40000) < 500);
        QVERIFY(h.timeAdvances(500));

        // Forward by 10 s, exactly.
        const qint64 from = p->positionMs();
        h.press(Qt::Key_Right);
        // From 3000 the jump goes to 13000, and a position from 12500 up to 15000 is accepted: 500
        // ms below for where the seek lands, 2000 ms above for what plays while the test is
        // polling.
        QTRY_VERIFY_WITH_TIMEOUT(p->positionMs() >= from + 9500, kPlayTimeout);
        QVERIFY(p->positionMs() < from + 12000);
        QCOMPARE(p->seekIcon(), QStringLiteral("forward"));
        // Up: louder, bounded; M: muted, on the engine too.
        h.press(Qt::Key_Down);
        h.press(Qt::Key_Down);
        h.press(Qt::Key_Up);
        // Two steps down and one up leave the sound one step below where it began, the same 90
        // that a single press gives in the test above.
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().volume(), 90, kPlayTimeout);
        h.press(Qt::Key_M);
        QTRY_VERIFY_WITH_TIMEOUT(p->mpv().muted(), kPlayTimeout);
        QVERIFY(h.preferences()->playerMuted());
        h.press(Qt::Key_M);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mpv().muted(), kPlayTimeout);
        // Space pauses: the time stands; Space again plays on.
        h.press(Qt::Key_Space);
        // Both the view model and the engine must say paused before the position is read; a time
        // report still on its way would otherwise break the exact comparison below.
        QTRY_VERIFY_WITH_TIMEOUT(!p->playing() && p->mpv().paused(), kPlayTimeout);
        const qint64 paused = p->positionMs();
        // A fixed wait, unlike the others: that something does not change cannot be polled for.
        // 600 ms of playback would move the position clearly.
        QTest::qWait(600);
        QCOMPARE(p->positionMs(), paused);
        QVERIFY(p->controlsVisible());
        h.screenshot(QStringLiteral("local_player_paused.png"));
        h.press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        // While it plays and nothing moves, the controls go.
        QTRY_VERIFY_WITH_TIMEOUT(!p->controlsVisible(), LocalPlayerViewModel::kHideControlsMs * 3);
        // The view model's flag changes first and the item may follow later, so the item gets a
        // wait of its own.
        QTRY_VERIFY(!h.named(QStringLiteral("localPlayerControls"))->isVisible());
        // The time bar belongs to the controls that have just gone, so they must be brought back
        // before it can be clicked.
        h.wakeControls();

        // The time bar: a click at its middle goes to the middle of the file.
        QQuickItem *bar = h.named(QStringLiteral("timeBar"));
        QTRY_VERIFY(bar && bar->isVisible());
        h.click(bar);
        // The middle of 40 s is 20000, and anything between 18500 and 21500 passes, which covers
        // the rounding to a pixel and the playback that goes on after the click.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(p->positionMs() - 20000) < 1500, kPlayTimeout);

        // F: full screen; Escape leaves it first, then the player.
        h.press(Qt::Key_F);
        QTRY_VERIFY(p->isOsFullscreen());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!p->isOsFullscreen());
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("LocalPlayerScreen"));
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("DownloadsScreen"));
        // The entry point a desktop notification will use: by path as by id.
        DownloadsViewModel *downloads = h.vm<DownloadsViewModel>();
        QVERIFY(downloads);
        // The path belongs to the failed entry: it is found in the list, but there is no finished
        // file, so `play` refuses and returns false.
        QVERIFY(!downloads->play(h.home().filePath(QStringLiteral("Дюна.mp4"))));
        QVERIFY(downloads->play(path));
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("LocalPlayerScreen"));
    }

    // Left part way: the position is recorded for the entry's part with its play address; opened
    // again the player offers to continue; the home row's card for it plays the file again there.
    void aPartLeftUnfinishedIsOfferedAndResumedFromTheHomeRow()
    {
        // Kept outside the callback because its `id` is needed later to open the download and to
        // compare the recorded address.
        DownloadEntry entry;
        LocalApp h([&entry](LocalApp &a) {
            entry = entryFor(QStringLiteral("1001"), QStringLiteral("Прибытие"), QStringLiteral("Дубляж"),
                a.place(media::Kind::Long, QStringLiteral("Прибытие.mp4")));
            return QList<DownloadEntry> {entry};
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.goOffline();
        QVERIFY(h.run());
        PlaybackPositions *positions = h.app->positions();
        QVERIFY(positions);
        // Written out by hand instead of taken from `playbackKeyOf`, so the test also notices a
        // change in how the key is made. A film has an empty season and episode.
        const PlaybackKey key {QStringLiteral("1001"), QString(), QString(), QStringLiteral("Дубляж")};

        h.app->router()->playDownload(entry.id);
        QVERIFY(h.playerOpened());
        LocalPlayerViewModel *p = h.player();
        // Nothing has been recorded for this part yet, so playback has to begin without a
        // question.
        QVERIFY(!p->offerShown());
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        p->_seekTo(31000);
        // Waits for half a second beyond the target of the seek, so what gets recorded is a
        // position reached by playing and not merely the one that was asked for.
        QTRY_VERIFY_WITH_TIMEOUT(p->positionMs() >= 31500, kPlayTimeout);
        h.press(Qt::Key_Escape);
        // The recorded position is read after the player is gone, because closing it is what has
        // to leave the final value behind.
        QTRY_VERIFY(!h.player());
        const std::optional<PlaybackPosition> left = positions->resumeFor(key);
        QVERIFY(left);
        QVERIFY2(left->positionMs >= 31500 && left->positionMs < 38000, qPrintable(QString::number(left->positionMs)));
        QVERIFY(std::abs(left->durationMs - 40000) < 500);
        // The record holds the entry's play address, not the file's path or the link it was
        // downloaded from; the router can turn that address back into this player, as the end of
        // the test does.
        QCOMPARE(left->url, downloadPlayAddress(entry.id));

        // Again: the offer, with the video held where it was left.
        h.app->router()->playDownload(entry.id);
        QVERIFY(h.playerOpened());
        // The first player went away with its screen, so the old pointer is replaced here and
        // after each later opening.
        p = h.player();
        QTRY_VERIFY(p->offerShown());
        QCOMPARE(p->resumeText(), QStringLiteral("Продолжить с ") + playback::clockText(left->positionMs));
        QCOMPARE(p->offerDetail(), playback::clockText(left->positionMs) + QStringLiteral(" из 0:40"));
        QCOMPARE(h.textOf(QStringLiteral("resumeOfferTitle")), QStringLiteral("Прибытие"));
        // Space goes to whatever has the focus, so the test waits for the button to have it before
        // the key is pressed.
        QTRY_VERIFY(h.named(QStringLiteral("resumeButton"))->hasActiveFocus());
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().state(), MpvPlayer::State::Paused, kPlayTimeout);
        // Held means already at the old place: the engine stands within 300 ms of it while the
        // question is still open, so continuing needs no further seek.
        QVERIFY(std::abs(p->positionMs() - left->positionMs) < 300);
        // Space is the offer's button's, not the player's.
        h.screenshot(QStringLiteral("local_player_offer.png"));
        h.press(Qt::Key_Space);
        QTRY_VERIFY(!p->offerShown());
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        QVERIFY(p->positionMs() >= left->positionMs - 300);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.player());

        // "С начала" plays from its start.
        h.app->router()->playDownload(entry.id);
        QVERIFY(h.playerOpened());
        p = h.player();
        QTRY_VERIFY(p->offerShown());
        h.click(h.named(QStringLiteral("restartButton")));
        // Both conditions are polled together. Under 5000 can only be the beginning, since the
        // position left earlier was at least 31500.
        QTRY_VERIFY_WITH_TIMEOUT(p->playing() && p->positionMs() < 5000, kPlayTimeout);
        p->_seekTo(33000);
        // After the restart a later position is reached again, so the row read below has to show
        // what this visit left, at 33000 or beyond.
        QTRY_VERIFY_WITH_TIMEOUT(p->positionMs() >= 33000, kPlayTimeout);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.player());

        // The home row has the part, with the file's address: its card plays it there, at once.
        const QList<ContinueEntry> row = positions->continueRow();
        // The part has been left several times by now, yet there is one card: the records are kept
        // by key, and a new one takes the place of the old.
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0].key, key);
        QCOMPARE(row[0].url, downloadPlayAddress(entry.id));
        QVERIFY(row[0].resumeMs >= 33000);
        // The same call the home row's card leads to, with the position as "resumeMs". Because the
        // place to go on from is given, the player starts there and does not ask.
        h.app->router()->play(row[0].url,
            {{QStringLiteral("movieId"), key.movieId}, {QStringLiteral("voice"), key.voice},
                {QStringLiteral("resumeMs"), row[0].resumeMs}});
        QVERIFY(h.playerOpened());
        p = h.player();
        QVERIFY(!p->offerShown());
        QTRY_VERIFY_WITH_TIMEOUT(p->playing(), kPlayTimeout);
        QVERIFY(p->positionMs() >= row[0].resumeMs - 300);
    }

    void theTracksOfAFileAreChosen()
    {
        DownloadEntry entry;
        LocalApp h([&entry](LocalApp &a) {
            entry = entryFor(QStringLiteral("1002"), QStringLiteral("Сериал"), QStringLiteral("Многоголосый"),
                a.place(media::Kind::Tracks, QStringLiteral("Сериал.mp4")));
            return QList<DownloadEntry> {entry};
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.goOffline();
        QVERIFY(h.run());
        h.app->router()->playDownload(entry.id);
        QVERIFY(h.playerOpened());
        LocalPlayerViewModel *p = h.player();
        // The tracks may become known a little after the file counts as opened, so they are waited
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(p->audioTracks().size(), 2, kPlayTimeout);
        QVERIFY(p->hasTrackChoice());
        h.wakeControls();
        QQuickItem *audio = h.named(QStringLiteral("audioTrackButton"));
        QVERIFY(audio && audio->isVisible());
        h.click(audio);
        QTRY_COMPARE(p->trackPanel(), QStringLiteral("audio"));
        QTRY_VERIFY(h.named(QStringLiteral("trackPanel"))->isVisible());
        QStringList labels;
        QList<QQuickItem *> rows;
        // Rows may be created and laid out over several polls, so both lists are emptied at the
        // start of each; without that, a second pass over two rows would leave four and the size
        // could never match.
        QTRY_VERIFY([&] {
            rows.clear();
            labels.clear();
            for (QQuickItem *row : findAllNamed(h.screen(), QStringLiteral("trackRow")))
                if (row->isVisible()) {
                    rows.append(row);
                    labels.append(row->property("modelData").toMap().value(QStringLiteral("label")).toString());
                }
            // Laid out: the second under the first.
            return rows.size() == 2 && rows[1]->mapToScene({0, 0}).y() > rows[0]->mapToScene({0, 0}).y();
        }());
        QCOMPARE(
            labels, (QStringList {QStringLiteral("Русский · AAC, моно"), QStringLiteral("Английский · AAC, моно")}));
        // The file's default (English) plays first.
        QVERIFY(!rows[0]->property("checked").toBool());
        QVERIFY(rows[1]->property("checked").toBool());
        h.screenshot(QStringLiteral("local_player_audio_tracks.png"));
        h.click(rows[0]);
        // The rows stand in the order of the engine's own list, so row 0 is track 0. The id comes
        // from the engine because an id need not equal an index.
        const int russian = p->mpv().audioTracks()[0].id;
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().audioTrack(), russian, kPlayTimeout);
        // Choosing a row closes the list by itself; an empty panel name means that none is open.
        QTRY_COMPARE(p->trackPanel(), QString());
        QVERIFY(p->audioTracks()[0].toMap().value(QStringLiteral("selected")).toBool());

        // The subtitles: "Выключены" and the file's Russian track.
        h.wakeControls();
        h.click(h.named(QStringLiteral("subtitlesButton")));
        QTRY_COMPARE(p->trackPanel(), QStringLiteral("subtitles"));
        QTRY_VERIFY([&] {
            labels.clear();
            rows.clear();
            for (QQuickItem *row : findAllNamed(h.screen(), QStringLiteral("trackRow")))
                if (row->isVisible()) {
                    rows.append(row);
                    labels.append(row->property("modelData").toMap().value(QStringLiteral("label")).toString());
                }
            // Laid out: the second under the first.
            return rows.size() == 2 && rows[1]->mapToScene({0, 0}).y() > rows[0]->mapToScene({0, 0}).y();
        }());
        // One subtitle track gives two rows, because the row that turns subtitles off comes first
        // and has no track behind it.
        QCOMPARE(labels, (QStringList {QStringLiteral("Выключены"), QStringLiteral("Русский")}));
        h.click(rows[0]);
        // 0 stands for no subtitles at all, so it is never looked for in the list of tracks.
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().subtitleTrack(), 0, kPlayTimeout);
        // Choosing closed the list, and the controls may hide again in the meantime, so they are
        // woken before the next click.
        h.wakeControls();
        h.click(h.named(QStringLiteral("subtitlesButton")));
        QTRY_COMPARE(p->trackPanel(), QStringLiteral("subtitles"));
        // Escape closes the list, not the player.
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(p->trackPanel(), QString());
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("LocalPlayerScreen"));
        // The track stays in the engine's list while subtitles are off, so its id can still be
        // read there to switch it on again.
        p->_setSubtitleTrack(p->mpv().subtitleTracks()[0].id);
        QTRY_COMPARE_WITH_TIMEOUT(p->mpv().subtitleTrack(), p->mpv().subtitleTracks()[0].id, kPlayTimeout);
    }

    // What cannot be played says why; where there is a file, the system's player is offered for
    // it, and what came of that is said.
    void whatCannotBePlayedSaysSo_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the file's; none: no file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("external");
        // 96 KiB of one repeated byte: the file exists and the entry is complete, so nothing about
        // the entry speaks against it, and the refusal has to come from trying to open the
        // contents.
        QTest::newRow("not a video") << QByteArray(96 * 1024, '\x5a') << int(DownloadStatus::completed)
                                     << LocalPlayerViewModel::kUnknownFormat << true;
        QTest::newRow("the file is gone")
            << QByteArray() << int(DownloadStatus::completed) << LocalPlayerViewModel::kFileMissing << false;
        // Here a file does exist, four bytes long, but the status alone decides: an unfinished
        // download is neither played nor offered to another program.
        QTest::newRow("not finished") << QByteArray("part") << int(DownloadStatus::canceled)
                                      << LocalPlayerViewModel::kNotFinished << false;
    }
    void whatCannotBePlayedSaysSo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, external);
        DownloadEntry entry;
        QString path;
        LocalApp h([&](LocalApp &a) {
            path = a.home().filePath(QStringLiteral("Загрузки/Фильм.mp4"));
            // The file has to be there before `entryFor` reads its size; with no bytes none is
            // written, and the entry gets the size 0.
            if (!bytes.isEmpty())
                writeFile(path, bytes);
            entry = entryFor(QStringLiteral("1001"), QStringLiteral("Фильм"), QStringLiteral("Дубляж"), path,
                DownloadStatus(status));
            return QList<DownloadEntry> {entry};
        });
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.goOffline();
        QVERIFY(h.run());
        h.app->router()->playDownload(entry.id);
        // This passes for a failure as well, so it merely shows that the player has settled; the
        // next check tells which way.
        QVERIFY(h.playerOpened());
        LocalPlayerViewModel *p = h.player();
        QTRY_VERIFY(p->failed());
        QCOMPARE(p->failureText(), text);
        QTRY_VERIFY(h.shows(QStringLiteral("playbackFailedPanel")));
        QCOMPARE(h.textOf(QStringLiteral("pageCrashedTitle")), QStringLiteral("Не удалось воспроизвести файл"));
        QCOMPARE(h.textOf(QStringLiteral("pageCrashedText")), text);
        QQuickItem *button = h.named(QStringLiteral("pageReloadButton"));
        QCOMPARE(button->isVisible(), external);
        // The row's tag goes into the name, so the three rows do not overwrite each other's
        // picture.
        h.screenshot(QStringLiteral("local_player_failed_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
        // Nothing recorded for what never played.
        QVERIFY(
            !h.app->positions()->positionOf({QStringLiteral("1001"), QString(), QString(), QStringLiteral("Дубляж")}));
        if (external) {
            QCOMPARE(button->property("label").toString(), QStringLiteral("Открыть во внешнем проигрывателе"));
            QTRY_VERIFY(button->hasActiveFocus());
            // The missing handler comes first, so there is a note on the screen for the successful
            // second attempt to clear.
            h.launcher.handlerMissing = true;
            h.press(Qt::Key_Return);
            QTRY_COMPARE(h.launcher.opened, (QList<QUrl> {QUrl::fromLocalFile(path)}));
            QTRY_COMPARE(p->externalNote(), QString::fromUtf8(LocalPlayerViewModel::kNoExternalPlayer));
            QCOMPARE(h.textOf(QStringLiteral("pageCrashedDetails")), p->externalNote());
            h.launcher.handlerMissing = false;
            h.click(button);
            // The fake launcher notes the attempt without a handler too, so the second press makes
            // two addresses and not one.
            QTRY_COMPARE(h.launcher.opened.size(), 2);
            QTRY_VERIFY(p->externalNote().isEmpty());
        }
        // Back leaves it.
        h.click(h.named(QStringLiteral("failureBackButton")));
        QTRY_VERIFY(!h.player());
    }
};

// QTEST_MAIN makes the application object and runs the slots. The generated moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLocalPlayer)
#include "test_local_player.moc"
