// The movie player screen in the real root view with the real browser engine, against the
// stand-in service over HTTPS with a real database file: a title played from its details screen,
// keys reaching the page's interface (and only the keys the player does not take reaching the
// page), the watched poll marking once per item, the page's messages, the Escape order, full
// screen restored on leave, a download offered by the page, advertisement mode, and a page that does
// not load (its message and "Повторить"). Screenshots of the player, the seek overlay, the
// advertisement mode and the failed page go to test-artifacts/. The playback positions: recorded
// from the poll and on leaving, for the part the route names or the page tells; the offer to
// continue (its buttons by pointer and keyboard, the page's video sought there), a start the route
// gives, and nothing for trailers and the advertisement. The sound (volume keys, M, the indicator,
// kept across a late video, a reload, titles and starts), full screen by F, F11 and a double click,
// the page's text boxes keeping the keys, and the keys' overlay.
#include "app_fixture.h"
#include "launch_recorder.h"

#include "data/db/app_database.h"
#include "data/downloads/movie_download_manager.h"
#include "data/dto/player_info.h"
#include "data/playback_positions.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "page_script.h"
#include "platform/media_session.h"
#include "platform/save_dialog.h"
#include "state/app_view_model.h"
#include "ui/screens/details/details_view_model.h"
#include "ui/screens/player/player_view_model.h"
#include "web/desktop_web_view.h"

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <functional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

constexpr int kTimeout = 30000;

// What reaches the desktop's launcher from this process (made in main(), before anything opens).
LaunchRecorder *launches = nullptr;

// What the test opens to let held dialogs answer. A signal of its own: awaiting a signal with a
// private argument (QTimer::timeout) binds a null reference, which the sanitizer reports.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { QMetaObject::invokeMethod(this, &Gate::opened, Qt::QueuedConnection); }
Q_SIGNALS:
    void opened();
};

// The save dialog answered by the test: every file goes into one folder under its suggested name.
// With `hold`, each dialog stays up until `gate` opens, and is then cancelled.
class FolderSaveDialog : public SaveDialog
{
public:
    QString folder;
    QStringList offered;
    bool hold = false;
    Gate gate;
    int held = 0;
    int answered = 0;
    QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString) override
    {
        offered.append(suggestedFileName);
        if (hold) {
            ++held;
            co_await qCoro(&gate, &Gate::opened);
            ++answered;
            co_return std::nullopt;
        }
        co_return QDir(folder).filePath(suggestedFileName);
    }
};

// Built before the application that holds it, and gone after it.
struct PlayerEdges
{
    FolderSaveDialog saveDialog;
};

struct PlayerApp : PlayerEdges, AppFixture
{
    PlayerApp()
        : AppFixture({.edges = {.saveDialog = &saveDialog}})
    {
        saveDialog.folder = home().filePath(QStringLiteral("saved"));
        QDir().mkpath(saveDialog.folder);
    }

    QQuickItem *player() const
    {
        QQuickItem *p = named(QStringLiteral("playerScreen"));
        return p && p->isVisible() ? p : nullptr;
    }
    PlayerViewModel *vm() const
    {
        QQuickItem *p = player();
        return p ? p->property("vm").value<PlayerViewModel *>() : nullptr;
    }
    DesktopWebView *host() const
    {
        QQuickItem *p = player();
        QQuickItem *item = p ? findNamed(p, QStringLiteral("playerHost")) : nullptr;
        return item ? item->property("controller").value<DesktopWebView *>() : nullptr;
    }
    DetailsViewModel *details() const { return vmOf<DetailsViewModel>(QStringLiteral("detailsScreen")); }
    // The engine view of the player's host.
    QQuickItem *hostView() const
    {
        QQuickItem *p = player();
        QQuickItem *item = p ? findNamed(p, QStringLiteral("playerHost")) : nullptr;
        return item ? item->property("view").value<QQuickItem *>() : nullptr;
    }

    // A script's result in the player's page (invalid when it gave none in time).
    QVariant eval(const QString &script) const { return evalInPage(host(), script, false); }
    // The same in the application's script world of the page, where the injected interface lives.
    QVariant evalApp(const QString &script) const { return evalInPage(host(), script, false, true); }
    // The page is loaded and its interface injected.
    bool pageReady() const
    {
        return QTest::qWaitFor(
            [this] {
                return host()
                    && evalApp(QStringLiteral("typeof _ZYN_app_injected_API === 'object' && "
                                              "(window.__zynInjected || []).indexOf('movie') >= 0"))
                           .toBool();
            },
            kTimeout);
    }
    // Records the keys that reach the page, and counts the player's polls.
    void instrumentPage() const
    {
        eval(QStringLiteral("window.__keys = []; document.addEventListener('keydown', function (e) {"
                            " window.__keys.push(e.key); }, true);"));
        evalApp(QStringLiteral("window.__polls = 0; var f = _ZYN_app_injected_API.fetchData;"
                               "_ZYN_app_injected_API.fetchData = function () { window.__polls++; return f(); };"));
    }
    QStringList pageKeys() const { return eval(QStringLiteral("window.__keys")).toStringList(); }
    int polls() const { return evalApp(QStringLiteral("window.__polls")).toInt(); }
    // A message as the application's injected scripts send it.
    void post(const QString &messageJs) const { evalApp(QStringLiteral("window.__zynRelay.post(%1)").arg(messageJs)); }
    // The same from the page's own script.
    void postFromPage(const QString &messageJs) const
    {
        eval(QStringLiteral("window.chrome.webview.postMessage(%1)").arg(messageJs));
    }

    PlaybackPositions *positions() const { return repository()->positions(); }
    // The offer to continue, while it shows.
    QQuickItem *offer() const
    {
        QQuickItem *item = player() ? findNamed(player(), QStringLiteral("resumeOffer")) : nullptr;
        return item && item->isVisible() ? item : nullptr;
    }
    // The page's video, once it can be sought.
    bool videoReady() const
    {
        return QTest::qWaitFor(
            [this] {
                return eval(QStringLiteral("(function () { var v = document.getElementById('zyn-video');"
                                           " return !!v && v.readyState >= 2; })()"))
                    .toBool();
            },
            kTimeout);
    }

    bool fullscreen() const { return app->window()->visibility() == QWindow::FullScreen; }
    // The page's video's sound as the page has it: its volume to the hundredth, " muted" while
    // muted ("none" without a video).
    QString sound() const
    {
        return eval(QStringLiteral("(function () { var v = document.getElementById('zyn-video');"
                                   " return v ? v.volume.toFixed(2) + (v.muted ? ' muted' : '') : 'none'; })()"))
            .toString();
    }
    // A point of the page, given by a script that answers [x, y] in the top document's viewport,
    // clicked once (or twice) as the user does. False when the script gives no point.
    bool clickPage(const QString &pointScript, bool twice = false) const
    {
        const QVariantList centre = eval(pointScript).toList();
        QQuickItem *view = hostView();
        if (centre.size() != 2 || !view)
            return false;
        QQuickWindow *w = view->window();
        w->requestActivate();
        if (!QTest::qWaitFor([w] { return w->isActive(); }))
            return false;
        const QPoint at = view->mapToScene(QPointF(centre.at(0).toDouble(), centre.at(1).toDouble())).toPoint();
        QTest::mouseMove(w, at);
        if (twice)
            QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
        return true;
    }
    // The page loaded anew (its interface injected again) after `reload`.
    bool reloaded(const std::function<void()> &reload) const
    {
        eval(QStringLiteral("window.__zynBeforeReload = true"));
        reload();
        return QTest::qWaitFor(
                   [this] { return !eval(QStringLiteral("window.__zynBeforeReload === true")).toBool(); }, kTimeout)
            && pageReady();
    }
    bool onPlayer() const { return app->router()->location().startsWith(u"/u"); }

    qint64 watchedTimestamp(const QString &id) const
    {
        const auto movie = database()->getMovie(id);
        return movie ? movie->watchedTimestamp : 0;
    }
    QStringList watchedParts(const QString &id) const
    {
        QStringList out;
        for (const WatchedPart &p : database()->queryWatchedParts(id))
            out.append(p.season + u'/' + p.episode);
        out.sort();
        return out;
    }
};

// The first voice row of the "Видео" items, looked for through seasons and episodes.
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

double videoTime(const PlayerApp &h)
{
    return h.eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble();
}
bool videoPaused(const PlayerApp &h)
{
    return h.eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool();
}
// The page's video goes to `seconds` (and stays paused with `pause`).
void seekVideo(const PlayerApp &h, double seconds, bool pause = false)
{
    h.eval(QStringLiteral("(function () { var v = document.getElementById('zyn-video');%1 v.currentTime = %2; })()")
               .arg(pause ? QStringLiteral(" v.pause();") : QString())
               .arg(seconds));
}

// A script that answers the centre of the element `element` (an expression of the page) in the
// top document's viewport, through the frame it may sit in, once it is scrolled into view.
QString pointOf(const QString &element)
{
    return QStringLiteral(
        "(function () { var e = %1; if (!e) return null; var w = e.ownerDocument.defaultView;"
        " if (w !== window) w.frameElement.scrollIntoView({block: 'nearest'});"
        " e.scrollIntoView({block: 'nearest'}); var r = e.getBoundingClientRect();"
        " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " if (w !== window) { var f = w.frameElement.getBoundingClientRect(); x += f.left; y += f.top; }"
        " return [x, y]; })()")
        .arg(element);
}

// The address of the film's player page, with `query` (may be empty).
QString filmPage(const PlayerApp &h, const demo::Title &film, const QString &query = {})
{
    return QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost)) + QStringLiteral("/embed/movie/")
        + QString::fromStdString(film.collapseId) + query;
}

// A title of the stand-in's with player links, voices and trailers: a series or a film.
const demo::Title *playableTitle(const PlayerApp &h, bool series)
{
    for (const demo::Title &t : h.demo.service->catalogue().titles)
        if (t.isSeries() == series && !t.collapseId.empty() && !t.playerLinksMissing && t.voices.size() >= 2
            && !t.trailers.empty())
            return &t;
    return nullptr;
}

// The title's details screen, loaded with its player links.
bool openDetails(PlayerApp &h, const demo::Title &title)
{
    if (!h.run())
        return false;
    h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(QString::number(title.id))));
    return QTest::qWaitFor(
        [&h] {
            return h.details() && !h.details()->isLoading() && h.app->appViewModel()->playerInfo()
                && !h.details()->videoItems().isEmpty();
        },
        kTimeout);
}

// The first voice row's part, as the details screen plays it.
PlaybackKey keyOf(const QString &id, const QVariantMap &voice)
{
    return {id, voice.value(QStringLiteral("season")).toString(), voice.value(QStringLiteral("episode")).toString(),
        voice.value(QStringLiteral("voice")).toString()};
}
void playVoice(PlayerApp &h, const QVariantMap &voice)
{
    h.details()->requestPlay(voice.value(QStringLiteral("pageUrl")).toString(), voice.value(QStringLiteral("voice")),
        voice.value(QStringLiteral("season")), voice.value(QStringLiteral("episode")));
}

bool near(std::optional<PlaybackPosition> p, qint64 ms, qint64 slackMs)
{
    return p && p->positionMs >= ms - slackMs && p->positionMs <= ms + slackMs;
}

} // namespace

class TestPlayerScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A series episode played from the details screen, then driven as a user does.
    void playFromDetails()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QString id;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing && t.voices.size() >= 2) {
                id = QString::number(t.id);
                break;
            }
        QVERIFY(!id.isEmpty());
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        const QVariantMap voice = firstVoice(h.details()->videoItems());
        QVERIFY(!voice.isEmpty());
        const QString season = voice.value(QStringLiteral("season")).toString();
        const QString episode = voice.value(QStringLiteral("episode")).toString();
        h.details()->requestPlay(
            voice.value(QStringLiteral("pageUrl")).toString(), voice.value(QStringLiteral("voice")), season, episode);
        // The details screen marks the episode before the player opens.
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        const qint64 markedByDetails = h.watchedTimestamp(id);
        QVERIFY(markedByDetails > 0);
        QCOMPARE(h.vm()->isAd(), false);
        QCOMPARE(h.named(QStringLiteral("playerTitle"))->property("text").toString(), QStringLiteral("Плеер"));
        QVERIFY(h.host()->url().contains(u"/embed/serial/"));
        QCOMPARE(h.host()->blockList(), h.app->appViewModel()->playerInfo()->blockedDomains);
        QVERIFY(h.pageReady());
        const QJsonObject playing = QJsonDocument::fromJson(
            h.evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString().toUtf8())
                                        .object();
        QCOMPARE(playing.value(u"season").toString(), season);
        QCOMPARE(playing.value(u"episode").toString(), episode);
        h.instrumentPage();

        // The poll (and the page's own "watched") marks what plays: once, however often it asks.
        QTRY_VERIFY_WITH_TIMEOUT(h.watchedTimestamp(id) > markedByDetails, kTimeout);
        const qint64 markedByPlayer = h.watchedTimestamp(id);
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 2, 6000);
        QCOMPARE(h.watchedTimestamp(id), markedByPlayer);
        QCOMPARE(h.watchedParts(id), QStringList {season + u'/' + episode});
        // Another episode in the same page: marked at the next poll, title and episode.
        const QString next = QString::number(episode.toInt() + 1);
        h.eval(QStringLiteral("window.ZYN_EMBED.episode = '%1'").arg(next));
        QTRY_COMPARE_WITH_TIMEOUT(h.watchedParts(id).size(), 2, 6000);
        QVERIFY(h.watchedParts(id).contains(season + u'/' + next));
        QVERIFY(h.watchedTimestamp(id) > markedByPlayer);

        // The player's keys act through the page's interface and do not reach the page.
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h), 15000);
        h.press(Qt::Key_Space);
        QTRY_VERIFY(videoPaused(h));
        h.press(Qt::Key_Return);
        QTRY_VERIFY(!videoPaused(h));
        h.eval(QStringLiteral("var v = document.getElementById('zyn-video'); v.pause(); v.currentTime = 5;"));
        QTRY_COMPARE(videoTime(h), 5.0);
        const struct
        {
            Qt::Key key;
            bool forward;
        } seeks[] = {{Qt::Key_Left, false}, {Qt::Key_L, true}, {Qt::Key_J, false}, {Qt::Key_Right, true}};
        for (const auto &seek : seeks) {
            h.press(seek.key);
            QCOMPARE(h.vm()->seekIcon(), seek.forward ? QStringLiteral("forward") : QStringLiteral("replay"));
            if (seek.forward)
                QTRY_VERIFY(videoTime(h) > 7.0);
            else
                QTRY_COMPARE(videoTime(h), 0.0);
            QTRY_COMPARE(h.vm()->seekIcon(), QString());
        }
        QQuickItem *overlay = h.named(QStringLiteral("seekOverlay"));
        QVERIFY(overlay);
        h.press(Qt::Key_Right);
        QVERIFY(overlay->isVisible());
        h.screenshot(QStringLiteral("player_seek_overlay.png"));
        QTRY_VERIFY(!overlay->isVisible());
        // Two seeks within 450 ms: the overlay stays until 450 ms after the second.
        h.press(Qt::Key_Left);
        QTest::qWait(300);
        h.press(Qt::Key_Right);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QVERIFY(overlay->isVisible());
        QVERIFY(QTest::qWaitFor([overlay] { return !overlay->isVisible(); }, 5000));
        QVERIFY2(sinceSecond.elapsed() >= 440, qPrintable(QString::number(sinceSecond.elapsed())));
        QCOMPARE(h.pageKeys(), QStringList());
        // Other keys are the page's.
        h.press(Qt::Key_A);
        QTRY_COMPARE(h.pageKeys(), QStringList {QStringLiteral("a")});
        h.eval(QStringLiteral("document.getElementById('zyn-video').play()"));
        QTest::qWait(500);
        h.screenshot(QStringLiteral("player.png"));

        // The page's messages: a whole-title mark ("null" season), and full screen as text.
        const qint64 beforeTitleMark = h.watchedTimestamp(id);
        QTest::qWait(5);
        h.post(QStringLiteral("{zyn: 'watched', collapseId: _ZYN_app_injected_API.fetchData().collapse_id,"
                              " season: 'null', episode: 'null'}"));
        QTRY_VERIFY(h.watchedTimestamp(id) > beforeTitleMark);
        QCOMPARE(h.watchedParts(id).size(), 2);
        h.post(QStringLiteral("JSON.stringify({zyn: 'htmlFullscreen', value: 'true'})"));
        QTRY_VERIFY(h.fullscreen());
        QTRY_VERIFY(!h.named(QStringLiteral("playerTopBar"))->isVisible());

        // Escape in full screen leaves full screen and keeps the player; outside it, an "escape"
        // from the page leaves the player.
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.fullscreen());
        QVERIFY(h.onPlayer());
        QTRY_VERIFY(h.named(QStringLiteral("playerTopBar"))->isVisible());
        QTest::qWait(300);
        QVERIFY(h.onPlayer());
        h.postFromPage(QStringLiteral("JSON.stringify({zyn: 'escape'})"));
        QTRY_COMPARE_WITH_TIMEOUT(h.app->router()->location(), QStringLiteral("/n"), kTimeout);
        // Back on the details screen, the marks made while playing show.
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && h.details()->watchedParts().size() == 2, 6000);
    }

    // The keyboard comes back to the row that started the player: a film's voice row, and a
    // series' voice row under its season and episode (opened from the keyboard as well), left with
    // Escape and with the player's back button.
    void leavingGivesTheFocusBackToTheRow_data()
    {
        QTest::addColumn<bool>("series");
        QTest::addColumn<bool>("backButton");
        QTest::newRow("film, Escape") << false << false;
        QTest::newRow("series, back button") << true << true;
    }
    void leavingGivesTheFocusBackToTheRow()
    {
        QFETCH(bool, series);
        QFETCH(bool, backButton);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QString id;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (t.isSeries() == series && !t.collapseId.empty() && !t.playerLinksMissing && t.voices.size() >= 2) {
                id = QString::number(t.id);
                break;
            }
        QVERIFY(!id.isEmpty());
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        h.click(h.named(QStringLiteral("tab1")));
        // The first shown row of a kind, its button; each opened with Return on the way down.
        const auto row = [&h](const QString &kind) -> QQuickItem * {
            for (QQuickItem *button : findAllNamed(h.screen(), QStringLiteral("movieUrlRow")))
                if (button->isVisible() && button->parentItem()->property("kind").toString() == kind
                    && (kind != u"voice"
                        || button->parentItem()->property("item").toMap().contains(QStringLiteral("voice"))))
                    return button;
            return nullptr;
        };
        QStringList path {QStringLiteral("voice")};
        if (series)
            path = QStringList {QStringLiteral("season"), QStringLiteral("episode"), QStringLiteral("voice")};
        QQuickItem *voiceRow = nullptr;
        for (const QString &kind : path) {
            QQuickItem *button = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((button = row(kind)), kTimeout);
            button->forceActiveFocus(Qt::TabFocusReason);
            QCOMPARE(w->activeFocusItem(), button);
            voiceRow = button;
            if (kind != u"voice")
                h.press(Qt::Key_Return);
        }
        h.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(w->activeFocusItem() != voiceRow);
        if (backButton)
            h.click(h.named(QStringLiteral("playerBackButton")));
        else
            h.press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(h.app->router()->location(), QStringLiteral("/n"), kTimeout);
        QTRY_VERIFY(!h.player());
        QTRY_COMPARE(w->activeFocusItem(), voiceRow);
        // It shows the focus, and still reads as the row it was.
        QQuickItem *ring
            = findNamed(voiceRow->property("background").value<QQuickItem *>(), QStringLiteral("focusRing"));
        QVERIFY(ring && ring->property("shown").toBool());
        QTRY_COMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>().alpha(), 255);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(voiceRow);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        h.screenshot(
            series ? QStringLiteral("player_focus_back_series.png") : QStringLiteral("player_focus_back_film.png"));
        // The keys are the details screen's again: Escape goes back from it.
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/x"));
    }

    // What plays is what the player page says through the application's own interface: the page's
    // script redefining `_ZYN_app_injected_API` changes no mark, a same-origin frame speaking for the
    // page through the top window puts the window in no full screen, and once the main frame shows
    // a page that is no player page, the poll's answers count for nothing.
    void pagesCannotAnswerForThePlayer()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing) {
                title = &t;
                break;
            }
        QVERIFY(title);
        const QString id = QString::number(title->id);
        const QString collapseId = QString::fromStdString(title->collapseId);
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost))
            + QStringLiteral("/embed/serial/") + collapseId + QStringLiteral("/1/1?frames=post");
        QVERIFY(h.run());
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        // The player page's own word marks its episode.
        QTRY_VERIFY_WITH_TIMEOUT(h.watchedParts(id).contains(QStringLiteral("1/1")), kTimeout);

        // The page's own interface in the page's world: the poll does not call it.
        const auto pageInterface = [&](const QString &season) {
            h.eval(QStringLiteral("window._ZYN_app_injected_API = {"
                                  " fetchData: function () { return {collapse_id: '%1', season: '%2', episode: '9'}; },"
                                  " video: function () { return null; } };")
                       .arg(collapseId, season));
        };
        pageInterface(QStringLiteral("7"));
        h.instrumentPage();
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 2, 6000);
        QVERIFY(!h.watchedParts(id).contains(QStringLiteral("7/9")));

        // The same-origin frame speaks through the top window; a mark the application's script posts
        // after every message the top window had taken shows those have been judged.
        h.eval(
            QStringLiteral("document.getElementById('zyn-frame-same').contentWindow.eval("
                           "\"parent.chrome.webview.postMessage(JSON.stringify({zyn: 'htmlFullscreen', value: true}));"
                           "parent.eval('chrome.webview.postMessage({zyn: \\\"htmlFullscreen\\\", value: true})')\")"));
        h.evalApp(
            QStringLiteral("window.addEventListener('message', function (e) { if (e.data === 'zyn-drain')"
                           " window.__zynRelay.post({zyn: 'watched', collapse_id: '%1', season: '8', episode: '8'});"
                           " }); window.postMessage('zyn-drain', '*');")
                .arg(collapseId));
        QTRY_VERIFY_WITH_TIMEOUT(h.watchedParts(id).contains(QStringLiteral("8/8")), kTimeout);
        QVERIFY(!h.fullscreen());
        QVERIFY(h.named(QStringLiteral("playerTopBar"))->isVisible());

        // The main frame goes to the partner's page, which says it plays an episode, in its data and
        // by an interface of its own: neither counts there.
        const QString partner
            = QString::fromStdString(h.demo.service->hosts().base(demo::Role::MainSite)) + QStringLiteral("/partner/");
        h.eval(QStringLiteral("location.href = '%1'").arg(partner));
        QTRY_COMPARE_WITH_TIMEOUT(h.host()->currentUrl(), partner, kTimeout);
        QVERIFY(h.pageReady());
        h.eval(QStringLiteral("window.ZYN_EMBED = {kind: 'episode', collapseId: '%1', season: '6', episode: '9'};")
                   .arg(collapseId));
        pageInterface(QStringLiteral("6"));
        QCOMPARE(QJsonDocument::fromJson(
                     h.evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString().toUtf8())
                     .object()
                     .value(u"season")
                     .toString(),
            QStringLiteral("6"));
        h.instrumentPage();
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 2, 6000);
        QVERIFY(!h.watchedParts(id).contains(QStringLiteral("6/9")));
    }

    // Leaving in full screen restores the window; Escape outside full screen leaves; a download
    // offered by the page goes to the download manager with the page's cookie.
    void leavingAndDownloads()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing) {
                title = &t;
                break;
            }
        QVERIFY(title);
        const QString id = QString::number(title->id);
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost))
            + QStringLiteral("/embed/movie/") + QString::fromStdString(title->collapseId);
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);

        // Full screen, then the page goes by the router: the window is restored.
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        h.post(QStringLiteral("{zyn: 'htmlFullscreen', value: true}"));
        QTRY_VERIFY(h.fullscreen());
        h.app->router()->pop();
        QTRY_VERIFY(!h.player());
        QTRY_VERIFY(!h.fullscreen());

        // The page's own full screen (its button, a real gesture) takes the window with it; Escape
        // leaves both and keeps the player; Escape outside full screen leaves the player.
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(!h.fullscreen());
        QVERIFY(clickInPage(h.host(), h.hostView(), QStringLiteral("zyn-fullscreen")));
        QTRY_VERIFY_WITH_TIMEOUT(h.fullscreen(), kTimeout);
        QVERIFY(h.eval(QStringLiteral("!!document.fullscreenElement")).toBool());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.fullscreen());
        QTRY_VERIFY(!h.eval(QStringLiteral("!!document.fullscreenElement")).toBool());
        QVERIFY(h.onPlayer());
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));

        // A download offered by the page.
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        h.eval(QStringLiteral("document.getElementById('zyn-download').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(h.saveDialog.offered.size(), 1, kTimeout);
        QVERIFY2(h.saveDialog.offered.at(0).endsWith(u".mp4"), qPrintable(h.saveDialog.offered.at(0)));
        MovieDownloadManager *downloads = h.composition->downloads();
        QTRY_COMPARE(downloads->entries().size(), 1);
        const DownloadEntry entry = downloads->entries().at(0);
        QCOMPARE(entry.movieId, id);
        QCOMPARE(entry.movieTitle, QString::fromStdString(title->title));
        QVERIFY2(entry.url.contains(u"/video.download.php?"), qPrintable(entry.url));
        QVERIFY(entry.cookie && entry.cookie->contains(u"zyn_dl="));
        QCOMPARE(entry.referer.value_or(QString()), page);
        QTRY_VERIFY(h.named(QStringLiteral("snackbar")) && h.named(QStringLiteral("snackbar"))->isVisible());
        QCOMPARE(h.named(QStringLiteral("snackbar"))->property("text").toString(),
            QStringLiteral("Скачивание началось — смотрите в «Загрузки»"));
        // The stand-in refuses the file without the page's cookie: it arrives.
        QTRY_COMPARE_WITH_TIMEOUT(downloads->entries().at(0).status, DownloadStatus::completed, kTimeout);
        QVERIFY(QFileInfo(downloads->entries().at(0).savePath).size() > 1000);
        // The player page stays.
        QVERIFY(h.onPlayer());
        QVERIFY(h.pageReady());
    }

    // A page that offers its download and asks for pop-ups over and over without any input: one
    // save dialog at a time (the offers meanwhile are dropped), no pop-up, and the video plays on in
    // the same page. The user's click on the page's "play" that the page turns into a magnet link
    // reaches no launcher, neither the application's nor the desktop's.
    void floodingPageAndSchemeLures()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing) {
                title = &t;
                break;
            }
        QVERIFY(title);
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost))
            + QStringLiteral("/embed/movie/") + QString::fromStdString(title->collapseId)
            + QStringLiteral("?flood=on&lures=schemes");
        h.saveDialog.hold = true;
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(QString::number(title->id))));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        h.eval(QStringLiteral("window.__zynMarker = 'kept'"));
        h.eval(QStringLiteral("(function () { var v = document.getElementById('zyn-video'); var last = v.currentTime;"
                              " window.__zynPlayed = 0; v.addEventListener('timeupdate', function () {"
                              " var t = v.currentTime; if (t > last) window.__zynPlayed += t - last; last = t; });"
                              " })()"));
        const auto tries = [&] { return h.eval(QStringLiteral("window.__zynFloodTries")).toInt(); };
        const auto kept = [&] { return h.eval(QStringLiteral("window.__zynMarker")).toString() == u"kept"; };

        QTRY_COMPARE_WITH_TIMEOUT(h.saveDialog.offered.size(), 1, kTimeout);
        const int before = tries();
        QTRY_VERIFY_WITH_TIMEOUT(tries() >= before + 20, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(h.eval(QStringLiteral("window.__zynPlayed")).toDouble() > 2.0, 15000);
        QCOMPARE(h.saveDialog.offered.size(), 1);
        QCOMPARE(h.host()->popupCount(), 0);
        QVERIFY(kept());
        QVERIFY(h.onPlayer());
        // The user cancels the dialog: the next offer is taken, and only that one.
        h.saveDialog.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(h.saveDialog.offered.size(), 2, kTimeout);
        const int later = tries();
        QTRY_VERIFY_WITH_TIMEOUT(tries() >= later + 10, 15000);
        QCOMPARE(h.saveDialog.offered.size(), 2);
        QCOMPARE(h.composition->downloads()->entries().size(), 0);

        // The "play" lure: its click sends the page to a magnet link.
        launches->clear();
        QVERIFY(clickInPage(h.host(), h.hostView(), QStringLiteral("zyn-lure-script")));
        QTRY_VERIFY_WITH_TIMEOUT(h.eval(QStringLiteral("document.documentElement.getAttribute('data-clicked')"))
                                     .toString()
                                     .contains(u"zyn-lure-script"),
            10000);
        QTest::qWait(1500); // the page's navigation runs its course; nothing tells when it is refused
        QVERIFY(launches->drain(QStringLiteral("player")));
        QCOMPARE(launches->launchedByOthers(), QStringList());
        QCOMPARE(h.launcher.opened, QList<QUrl>());
        QVERIFY(kept());
        QVERIFY(h.onPlayer());
        QCOMPARE(h.host()->popupCount(), 0);
        h.saveDialog.hold = false;
        h.saveDialog.gate.open();
        // The held dialog answers before the test ends (its wait is resumed through the event loop).
        QTRY_COMPARE(h.saveDialog.answered, h.saveDialog.held);
    }

    // The player page does not load: the screen says what happened over the page's area with
    // "Повторить", which the keyboard reaches (Enter presses it); once the host answers again, the
    // button loads the page and its video plays. Escape still leaves a failed player.
    void failedPageOffersRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<long long>("dropAfterBytes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QSize>("window");
        QTest::newRow("error answer 503")
            << 503 << -1LL << false << QStringLiteral("Сервер временно недоступен (ошибка 503)") << QSize(1440, 810);
        QTest::newRow("error answer 500")
            << 500 << -1LL << false << QStringLiteral("Ошибка на сервере (ошибка 500)") << QSize(420, 720);
        QTest::newRow("connection dropped")
            << 0 << 0LL << false << QStringLiteral("Соединение с сервером прервано") << QSize(1280, 800);
        QTest::newRow("connection refused")
            << 0 << -1LL << true << QStringLiteral("Сервер отклонил соединение") << QSize(420, 720);
    }
    void failedPageOffersRetry()
    {
        QFETCH(int, status);
        QFETCH(long long, dropAfterBytes);
        QFETCH(bool, refused);
        QFETCH(QString, shown);
        QFETCH(QSize, window);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing) {
                title = &t;
                break;
            }
        QVERIFY(title);
        const std::string path = "/embed/movie/" + title->collapseId;
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost) + path);
        demo::FaultRule rule;
        rule.pathPrefix = path;
        rule.host = "video-host";
        rule.status = status;
        rule.dropAfterBytes = dropAfterBytes;
        if (refused) {
            // Sent on to a port where nothing listens.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            rule.redirectTo = "https://127.0.0.1:" + std::to_string(closed.serverPort()) + path;
        }
        h.demo.service->addFault(rule);
        QQuickWindow *w = h.run(window);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);

        QQuickItem *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (panel = h.named(QStringLiteral("pageLoadFailedPanel"))) && panel->isVisible(), kTimeout);
        QVERIFY(h.host()->loadFailed());
        QVERIFY(h.vm()->pageFailed());
        QCOMPARE(findNamed(panel, QStringLiteral("pageCrashedTitle"))->property("text").toString(),
            QStringLiteral("Не удалось загрузить страницу с видео"));
        QCOMPARE(findNamed(panel, QStringLiteral("pageCrashedText"))->property("text").toString(), shown);
        QVERIFY(
            findNamed(panel, QStringLiteral("pageCrashedDetails"))->property("text").toString().contains(u"ещё раз"));
        QQuickItem *retry = findNamed(panel, QStringLiteral("pageReloadButton"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->property("label").toString(), QStringLiteral("Повторить"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Повторить"));
        // Centred over the player's area, with no spinner over it.
        const QPointF centre = retry->mapToItem(h.hostView(), QPointF(retry->width() / 2, 0));
        QVERIFY(qAbs(centre.x() - h.hostView()->width() / 2) <= 1);
        QQuickItem *spinner = h.named(QStringLiteral("playerSpinner"));
        QVERIFY(spinner);
        QVERIFY(!spinner->isVisible());
        // The keyboard is on "Повторить".
        QTRY_COMPARE(w->activeFocusItem(), retry);
        QTest::qWait(300);
        h.screenshot(QStringLiteral("player_page_failed_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(h.onPlayer());

        // Still failing: Enter asks again, and the same message comes back.
        const auto pageRequests = [&h, &path] {
            int n = 0;
            for (const auto &r : h.demo.service->requests())
                n += r.path == path ? 1 : 0;
            return n;
        };
        const int asked = pageRequests();
        h.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pageRequests() > asked, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && h.host()->loadFailed(), kTimeout);
        QCOMPARE(findNamed(panel, QStringLiteral("pageCrashedText"))->property("text").toString(), shown);

        // The host answers again: "Повторить" loads the player page, and its video plays.
        h.demo.service->clearFaults();
        h.click(retry);
        QVERIFY(h.pageReady());
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!h.host()->loadFailed());
        QVERIFY(!h.vm()->pageFailed());
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) > 0.5, kTimeout);
        QTRY_VERIFY(!spinner->isVisible());
        // The keys are the page's again.
        QTRY_VERIFY(h.hostView()->hasActiveFocus());

        // Failing again: Escape leaves the player.
        h.demo.service->addFault(rule);
        h.vm()->_retry();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kTimeout);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.onPlayer());
    }

    // Until the page's video plays, a spinner over the page's area, which lets the pointer through:
    // while the player page is held back, and while it loads; gone once its video plays, and not
    // back while it plays.
    void spinnerUntilTheVideoPlays_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1440, 810);
        QTest::newRow("narrow") << QSize(420, 720);
    }
    void spinnerUntilTheVideoPlays()
    {
        QFETCH(QSize, window);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = playableTitle(h, false);
        QVERIFY(title);
        const std::string path = "/embed/movie/" + title->collapseId;
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost) + path);
        demo::FaultRule rule;
        rule.pathPrefix = path;
        rule.host = "video-host";
        rule.gate = "playerPage";
        h.demo.service->addFault(rule);
        QVERIFY(h.run(window));
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);

        QQuickItem *spinner = h.named(QStringLiteral("playerSpinner"));
        QVERIFY(spinner);
        QTRY_VERIFY_WITH_TIMEOUT(h.demo.service->heldAt("playerPage") >= 1, kTimeout);
        QTRY_VERIFY(spinner->isVisible());
        QVERIFY(h.vm()->waiting());
        const QPointF centre = spinner->mapToItem(h.hostView(), QPointF(spinner->width() / 2, spinner->height() / 2));
        QVERIFY(qAbs(centre.x() - h.hostView()->width() / 2) <= 1);
        QVERIFY(qAbs(centre.y() - h.hostView()->height() / 2) <= 1);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(spinner);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Загрузка"));
        QTest::qWait(300);
        h.screenshot(QStringLiteral("player_spinner_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));

        h.demo.service->openGate("playerPage");
        QVERIFY(h.pageReady());
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) > 0.5, kTimeout);
        QTRY_VERIFY(!spinner->isVisible());
        QVERIFY(!h.vm()->waiting());
        // Not over the playing video: two seconds of it played without a spinner.
        bool shown = false;
        const double from = videoTime(h);
        QVERIFY(QTest::qWaitFor(
            [&] {
                shown = shown || spinner->isVisible();
                return videoTime(h) > from + 2;
            },
            kTimeout));
        QVERIFY(!shown);
    }

    // A page with no video at all (an address that is no player page) is not spun over for ever:
    // once it has loaded and no video played for a while, it shows itself.
    void aPageWithoutVideoShowsItself()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        const QString page = QString::fromStdString(h.demo.service->hosts().base(demo::Role::Service) + "/faq");
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);
        QQuickItem *spinner = h.named(QStringLiteral("playerSpinner"));
        QVERIFY(spinner);
        QTRY_VERIFY_WITH_TIMEOUT(h.eval(QStringLiteral("document.readyState === 'complete' && "
                                                       "!document.querySelector('video') && location.pathname"))
                                     .toString()
                == u"/faq",
            kTimeout);
        // Loaded, and still waited for a video a while.
        QTRY_VERIFY(spinner->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!spinner->isVisible(), kTimeout);
        QVERIFY(!h.vm()->waiting());
        QVERIFY(!h.vm()->pageFailed());
        QVERIFY(h.onPlayer());
    }

    // Two voices added to the playlist from the details screen, reached through the drawer and
    // played from the playlist screen in their order: the first opens the player, its video's end
    // brings the second; "next" in the top bar does as the end does; the last one stays.
    void thePlaylistPlaysInOrder()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QString id;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing && t.voices.size() >= 2) {
                id = QString::number(t.id);
                break;
            }
        QVERIFY(!id.isEmpty());
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        QTRY_VERIFY_WITH_TIMEOUT(h.details() && !h.details()->isLoading(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        // The named voices of the first season's first two episodes, in that order.
        QList<QVariantMap> voices;
        const QVariantList episodes
            = h.details()->videoItems().value(0).toMap().value(QStringLiteral("episodes")).toList();
        QVERIFY(episodes.size() >= 2);
        for (int e = 0; e < 2; ++e) {
            const QVariantMap voice = firstVoice(episodes.at(e).toMap().value(QStringLiteral("voices")).toList());
            QVERIFY(!voice.isEmpty());
            voices.append(voice);
        }
        for (const QVariantMap &voice : voices)
            h.details()->requestAddToPlaylist(voice);
        QTRY_COMPARE(h.database()->queryPlaylist().size(), qsizetype(2));
        QStringList addresses;
        QList<QVariantMap> parts; // what each entry's player is told it plays
        for (const PlaylistItem &item : h.database()->queryPlaylist()) {
            addresses.append(item.url);
            parts.append({{QStringLiteral("movieId"), item.movieId}, {QStringLiteral("season"), item.season},
                {QStringLiteral("episode"), item.episode}, {QStringLiteral("voice"), item.voice}});
        }
        QVERIFY(addresses[0] != addresses[1]);
        QVERIFY(parts[0] != parts[1]);
        const auto partPlayed
            = [&h] { return h.app->router()->currentPage().params.value(QStringLiteral("part")).toMap(); };

        // Home, the drawer, "Плейлист".
        h.app->router()->go(QStringLiteral("/x"));
        QTRY_COMPARE(h.screen()->objectName(), QStringLiteral("homeScreen"));
        QObject *drawer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((drawer = h.screen()->findChild<QObject *>(QStringLiteral("drawer"))), kTimeout);
        // The drawer's own opening; the frame's tests press its button.
        QMetaObject::invokeMethod(drawer, "open");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QQuickItem *entry = nullptr;
        const auto drawerEntry = [drawer] {
            auto *content = drawer->property("contentItem").value<QQuickItem *>();
            return content ? findNamed(content, QStringLiteral("drawerEntry_6")) : nullptr;
        };
        QTRY_VERIFY((entry = drawerEntry()) && entry->isVisible());
        h.screenshot(QStringLiteral("drawer_playlist_entry.png"));
        h.click(entry);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/d"));
        // The drawer closes with an animation, its shade over the window until it has: under load
        // a click on the list came while it was still there and went to the shade.
        QTRY_COMPARE_WITH_TIMEOUT(drawer->property("visible").toBool(), false, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.visibleTexts(QStringLiteral("playlistTitle")).size(), 2, kTimeout);
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("playlist_screen.png"));

        const auto playing = [&h] {
            return h.player() ? h.app->router()->currentPage().params.value(QStringLiteral("address")).toString()
                              : QString();
        };
        // The page's video a moment before its end, playing; again while the page puts it back
        // (it may still be loading). The stand-in's video loops, and a looping video never ends: the
        // host pages' own play once.
        const auto nearTheEnd = [&h] {
            h.eval(QStringLiteral("(function () { var v = document.getElementById('zyn-video');"
                                  " if (!v || !isFinite(v.duration) || v.ended) return; v.loop = false;"
                                  " if (v.currentTime < v.duration - 1) v.currentTime = v.duration - 0.3;"
                                  " if (v.paused) v.play(); })()"));
        };

        // The first entry; the end of its video brings the second in its place.
        h.click(h.named(QStringLiteral("playlistRow0")));
        QTRY_COMPARE_WITH_TIMEOUT(playing(), addresses[0], kTimeout);
        QTRY_VERIFY(h.vm() && h.vm()->hasNext());
        QCOMPARE(h.host()->url(), addresses[0]);
        QCOMPARE(partPlayed(), parts[0]);
        QQuickItem *next = h.named(QStringLiteral("playerNextButton"));
        QVERIFY(next && next->isVisible());
        QCOMPARE(next->property("tooltip").toString(), QStringLiteral("Следующее в плейлисте"));
        QTest::qWait(500);
        h.screenshot(QStringLiteral("player_playlist_next.png"));
        const int depth = h.app->router()->depth();
        QVERIFY(h.pageReady());
        QTRY_VERIFY_WITH_TIMEOUT((nearTheEnd(), playing() == addresses[1]), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.host()->url(), addresses[1], kTimeout);
        QCOMPARE(h.app->router()->depth(), depth);
        QCOMPARE(partPlayed(), parts[1]);
        QTRY_VERIFY(h.vm() && !h.vm()->hasNext());
        QVERIFY(!h.named(QStringLiteral("playerNextButton"))->isVisible());
        // The last one ends, and the player stays with it.
        QVERIFY(h.pageReady());
        QTRY_VERIFY_WITH_TIMEOUT(
            (nearTheEnd(), h.eval(QStringLiteral("document.getElementById('zyn-video').ended")).toBool()), kTimeout);
        QTest::qWait(500);
        QCOMPARE(playing(), addresses[1]);

        // Back on the playlist; "next" from the first entry.
        h.click(h.named(QStringLiteral("playerBackButton")));
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/d"));
        QTRY_VERIFY(h.named(QStringLiteral("playlistRow0")) && h.named(QStringLiteral("playlistRow0"))->isVisible());
        h.click(h.named(QStringLiteral("playlistRow0")));
        QTRY_COMPARE_WITH_TIMEOUT(playing(), addresses[0], kTimeout);
        QTRY_VERIFY(
            h.named(QStringLiteral("playerNextButton")) && h.named(QStringLiteral("playerNextButton"))->isVisible());
        h.click(h.named(QStringLiteral("playerNextButton")));
        QTRY_COMPARE_WITH_TIMEOUT(playing(), addresses[1], kTimeout);
        // A title played from its details screen is no list's: nothing follows it.
        h.app->router()->pop();
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/d"));
        h.app->router()->play(addresses[0]);
        QTRY_COMPARE_WITH_TIMEOUT(playing(), addresses[0], kTimeout);
        QTRY_VERIFY(h.vm());
        QVERIFY(!h.vm()->hasNext());
    }

    // The poll records where the page's video is, for the part the details screen names and,
    // without one, for the selected title with the page's season and episode and the address's
    // voice; leaving records the last position it learnt once more.
    void positionsAreRecorded_data()
    {
        QTest::addColumn<bool>("fromDetails");
        QTest::newRow("the details screen's part") << true;
        QTest::newRow("without a part, from the page") << false;
    }
    void positionsAreRecorded()
    {
        QFETCH(bool, fromDetails);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = playableTitle(h, true);
        QVERIFY(title);
        const QString id = QString::number(title->id);
        QVERIFY(openDetails(h, *title));
        PlaybackKey key;
        if (fromDetails) {
            const QVariantMap voice = firstVoice(h.details()->videoItems());
            QVERIFY(!voice.isEmpty());
            key = keyOf(id, voice);
            QVERIFY(!key.season.isEmpty() && !key.voice.isEmpty());
            playVoice(h, voice);
        } else {
            const QString voice = QString::fromStdString(title->voices.at(1));
            key = {id, QStringLiteral("1"), QStringLiteral("2"), voice};
            // The voice in the address, as the details screen puts it there.
            h.app->router()->play(
                PlayerInfo::addVoiceToUrl(QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost))
                        + QStringLiteral("/embed/serial/") + QString::fromStdString(title->collapseId)
                        + QStringLiteral("/1/2"),
                    voice));
        }
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->playbackKey(), std::optional<PlaybackKey>(key), kTimeout);
        QVERIFY(!h.positions()->positionOf(key));

        // Past the first 30 seconds: the next poll records it, with the page's length.
        seekVideo(h, 95);
        QTRY_VERIFY_WITH_TIMEOUT(near(h.positions()->positionOf(key), 97000, 6000), kTimeout);
        const PlaybackPosition recorded = *h.positions()->positionOf(key);
        QVERIFY2(std::abs(recorded.durationMs - 600000) < 1000, qPrintable(QString::number(recorded.durationMs)));
        QCOMPARE(recorded.url, h.vm()->url());
        QVERIFY(!recorded.finished);

        // Leaving: the last position the player learnt. The page stops telling it here, and the
        // positions are cleared, so what is there after the player went came with the leaving.
        seekVideo(h, 200, true);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm()->positionMs() && std::abs(*h.vm()->positionMs() - 200000) < 500, kTimeout);
        h.evalApp(QStringLiteral("_ZYN_app_injected_API.position = function () { return null; }; true"));
        h.instrumentPage();
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 1, 6000);
        h.positions()->clear();
        QVERIFY(!h.positions()->positionOf(key));
        h.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!h.player(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(near(h.positions()->positionOf(key), 200000, 500), kTimeout);
    }

    // A part opened again with an unfinished position: the offer over the held page, answered by
    // pointer or keyboard; "Продолжить" seeks the page's video there, "С начала" plays from 0;
    // afterwards the keys are the player's again.
    void theOfferContinuesOrStartsOver_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("continue, clicked") << true << false;
        QTest::newRow("continue, Enter (the default)") << true << true;
        QTest::newRow("from the start, clicked") << false << false;
        QTest::newRow("from the start, Right and Space") << false << true;
    }
    void theOfferContinuesOrStartsOver()
    {
        QFETCH(bool, resume);
        QFETCH(bool, keyboard);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = playableTitle(h, false);
        QVERIFY(title);
        const QString id = QString::number(title->id);
        QVERIFY(openDetails(h, *title));
        const QVariantMap voice = firstVoice(h.details()->videoItems());
        QVERIFY(!voice.isEmpty());
        const PlaybackKey key = keyOf(id, voice);
        QVERIFY(h.positions()->record(key, voice.value(QStringLiteral("pageUrl")).toString(), 125000, 600000));

        playVoice(h, voice);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        // As soon as the player opens, before the page has its video.
        QTRY_VERIFY_WITH_TIMEOUT(h.offer(), kTimeout);
        QQuickItem *resumeButton = h.named(QStringLiteral("resumeButton"));
        QQuickItem *restartButton = h.named(QStringLiteral("restartButton"));
        QVERIFY(resumeButton && restartButton);
        QCOMPARE(resumeButton->property("label").toString(), QStringLiteral("Продолжить с 2:05"));
        QCOMPARE(h.textOf(QStringLiteral("resumeOfferDetail")), QStringLiteral("2:05 из 10:00"));
        QCOMPARE(h.textOf(QStringLiteral("resumeOfferTitle")), QString::fromStdString(title->title));
        for (QQuickItem *button : {resumeButton, restartButton}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::Button);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(resumeButton)->text(QAccessible::Name),
            QStringLiteral("Продолжить с 2:05"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(restartButton)->text(QAccessible::Name), QStringLiteral("С начала"));
        // The page's video does not run under it, though the page plays it by itself.
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QTest::qWait(1000);
        QVERIFY(videoPaused(h));
        QVERIFY2(videoTime(h) < 2, qPrintable(QString::number(videoTime(h))));
        QTRY_COMPARE(h.window()->activeFocusItem(), resumeButton);
        h.screenshot(QStringLiteral("player_resume_offer.png"));
        // Nothing is recorded meanwhile.
        h.instrumentPage();
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 2, 6000);
        QCOMPARE(h.positions()->positionOf(key)->positionMs, 125000);

        if (keyboard && resume) {
            h.press(Qt::Key_Return);
        } else if (keyboard) {
            h.press(Qt::Key_Right);
            QTRY_COMPARE(h.window()->activeFocusItem(), restartButton);
            h.press(Qt::Key_Space);
        } else {
            h.click(resume ? resumeButton : restartButton);
        }
        QTRY_VERIFY(!h.offer());
        QCOMPARE(h.vm()->offerShown(), false);
        if (resume)
            QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) >= 124 && videoTime(h) < 135, kTimeout);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) > 0.2 && videoTime(h) < 10, kTimeout);
        h.screenshot(resume ? QStringLiteral("player_resumed.png") : QStringLiteral("player_started_over.png"));
        // The keys are the player's again.
        h.press(Qt::Key_Space);
        QTRY_VERIFY(videoPaused(h));
        QCOMPARE(h.pageKeys(), QStringList());
    }

    // A start the route gives (the home row's, for a title not selected) plays from there without
    // asking; a trailer and the advertisement keep no position and offer nothing, though the
    // title's film has one.
    void startsGivenAndPartsThatKeepNothing()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *title = playableTitle(h, false);
        QVERIFY(title);
        const QString id = QString::number(title->id);
        QVERIFY(openDetails(h, *title));
        const QVariantMap voice = firstVoice(h.details()->videoItems());
        const PlaybackKey key = keyOf(id, voice);
        const QString address = voice.value(QStringLiteral("pageUrl")).toString();
        QVERIFY(h.positions()->record(key, address, 125000, 600000));
        QVERIFY(h.positions()->record({id, {}, {}, {}}, address, 125000, 600000));

        // Another stored film, opened directly (as the home row does) while this one is selected,
        // started at 3:20 by the route: no offer, the video plays from there, and the desktop is
        // told the stored film's name and poster.
        const demo::Title *other = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing && t.id != title->id)
                other = &t;
        QVERIFY(other);
        MovieDto stored = MovieDto::fromId(QString::number(other->id));
        stored.title = QString::fromStdString(other->title);
        stored.poster = QStringLiteral("https://127.0.0.3/img/poster/%1.png").arg(other->id);
        h.database()->upsertMovie(stored);
        const PlaybackKey otherKey {stored.id, {}, {}, {}};
        QVERIFY(h.positions()->record(otherKey, address, 125000, 600000));
        h.app->router()->play(QString::fromStdString(h.demo.service->hosts().base(demo::Role::VideoHost))
                + QStringLiteral("/embed/movie/") + QString::fromStdString(other->collapseId),
            {{QStringLiteral("movieId"), stored.id}, {QStringLiteral("resumeMs"), 200000}});
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) >= 199 && videoTime(h) < 215, kTimeout);
        QVERIFY(!h.offer());
        QCOMPARE(h.vm()->offerShown(), false);
        QCOMPARE(h.composition->mediaSession()->track().title, stored.title);
        QCOMPARE(h.composition->mediaSession()->track().artUrl, stored.poster);
        // From there on it records as ever, for that film.
        QTRY_VERIFY_WITH_TIMEOUT(near(h.positions()->positionOf(otherKey), 205000, 10000), kTimeout);
        QCOMPARE(h.positions()->positionOf(key)->positionMs, 125000);
        h.app->router()->pop();
        QTRY_VERIFY(!h.player());

        // One of its trailers.
        const qint64 filmUpdated = h.positions()->positionOf({id, {}, {}, {}})->updatedAt;
        QVERIFY(!h.details()->trailerItems().isEmpty());
        h.details()->requestPlay(
            h.details()->trailerItems().constFirst().toMap().value(QStringLiteral("url")).toString(), {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.host()->url().contains(u"/embed/trailer/"));
        QVERIFY(h.pageReady());
        h.instrumentPage();
        QTRY_VERIFY_WITH_TIMEOUT(h.polls() >= 2, 6000);
        QVERIFY(!h.offer());
        QCOMPARE(h.vm()->offerShown(), false);
        QVERIFY(!h.vm()->playbackKey());
        QVERIFY(!videoPaused(h));
        QCOMPARE(h.positions()->positionOf({id, {}, {}, {}})->updatedAt, filmUpdated);
        h.app->router()->pop();
        QTRY_VERIFY(!h.player());
        QCOMPARE(h.positions()->positionOf({id, {}, {}, {}})->updatedAt, filmUpdated);
    }

    // The volume keys and M act on the page's video (its own muted start included) and nothing
    // reaches the page; the indicator shows the level for a moment; the sound holds for a video the
    // page puts in later, for the page loaded again, for another title and for the next start.
    void soundIsKeptAcrossTitlesAndStarts()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *film = playableTitle(h, false);
        QVERIFY(film);
        QVERIFY(openDetails(h, *film));
        const QString page = filmPage(h, *film);
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        // The page starts its video muted; the player's sound (full, heard) takes its place.
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(), QStringLiteral("1.00"), kTimeout);
        h.instrumentPage();
        QQuickItem *indicator = h.named(QStringLiteral("volumeIndicator"));
        QVERIFY(indicator);
        QVERIFY(!indicator->isVisible());

        const struct
        {
            Qt::Key key;
            QString sound;
            QString shown;
        } steps[] = {{Qt::Key_Down, QStringLiteral("0.90"), QStringLiteral("90 %")},
            {Qt::Key_Down, QStringLiteral("0.80"), QStringLiteral("80 %")},
            {Qt::Key_Down, QStringLiteral("0.70"), QStringLiteral("70 %")},
            {Qt::Key_Down, QStringLiteral("0.60"), QStringLiteral("60 %")},
            {Qt::Key_Up, QStringLiteral("0.70"), QStringLiteral("70 %")},
            {Qt::Key_M, QStringLiteral("0.70 muted"), QStringLiteral("Без звука")},
            {Qt::Key_M, QStringLiteral("0.70"), QStringLiteral("70 %")},
            // M's key with the Russian layout on types "Ь".
            {Qt::Key(0x042C), QStringLiteral("0.70 muted"), QStringLiteral("Без звука")}};
        for (const auto &step : steps) {
            h.press(step.key);
            QTRY_COMPARE(h.sound(), step.sound);
            QTRY_VERIFY(indicator->isVisible());
            QCOMPARE(h.textOf(QStringLiteral("volumeText")), step.shown);
            if (step.key == Qt::Key_Down && step.sound == u"0.60")
                h.screenshot(QStringLiteral("player_volume.png"));
        }
        h.screenshot(QStringLiteral("player_muted.png"));
        // It goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 5000);
        QCOMPARE(h.pageKeys(), QStringList());
        QCOMPARE(h.preferences()->playerVolume(), 70);
        QVERIFY(h.preferences()->playerMuted());

        // A video the page puts in place of its own gets the sound too.
        h.eval(QStringLiteral("(function () { var o = document.getElementById('zyn-video');"
                              " var n = document.createElement('video'); n.id = 'zyn-video'; n.loop = true;"
                              " n.src = o.src; o.replaceWith(n); n.play(); })()"));
        QTRY_COMPARE(h.eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool(), false);
        QTRY_COMPARE(h.sound(), QStringLiteral("0.70 muted"));
        // Heard again, and the page loaded again.
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("0.70"));
        QVERIFY(h.reloaded([&h] { h.host()->reload(); }));
        QVERIFY(h.videoReady());
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(), QStringLiteral("0.70"), kTimeout);
        h.app->router()->pop();
        QTRY_VERIFY(!h.player());

        // Another title: the same sound; muted there.
        const demo::Title *other = nullptr;
        for (const demo::Title &t : h.demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing && t.id != film->id)
                other = &t;
        QVERIFY(other);
        h.app->router()->play(filmPage(h, *other));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(), QStringLiteral("0.70"), kTimeout);
        h.press(Qt::Key_Up);
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("0.80 muted"));

        // The next start of the application.
        h.restart();
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        h.app->router()->play(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(), QStringLiteral("0.80 muted"), kTimeout);
        QCOMPARE(h.vm()->player()->volumePercent(), 80);
        // The level stops at the top (and the indicator says so).
        h.press(Qt::Key_M);
        h.press(Qt::Key_Up);
        h.press(Qt::Key_Up);
        h.press(Qt::Key_Up);
        QTRY_COMPARE(h.sound(), QStringLiteral("1.00"));
        QCOMPARE(h.textOf(QStringLiteral("volumeText")), QStringLiteral("100 %"));
    }

    // F and F11 toggle the window's full screen, and so does a double click on the video; a
    // double click on the page's controls does not; a page that answers a double click with its
    // own full screen keeps it.
    void fullScreenByKeysAndDoubleClick()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *film = playableTitle(h, false);
        QVERIFY(film);
        QVERIFY(openDetails(h, *film));
        h.app->router()->play(filmPage(h, *film));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        h.instrumentPage();
        const QString pageFullscreen = QStringLiteral("!!document.fullscreenElement");

        // F, F11, and F's key with the Russian layout on (it types "А").
        for (Qt::Key key : {Qt::Key_F, Qt::Key_F11, Qt::Key(0x0410)}) {
            h.press(key);
            QTRY_VERIFY(h.fullscreen());
            QVERIFY(h.vm()->isOsFullscreen());
            QTRY_VERIFY(!h.named(QStringLiteral("playerTopBar"))->isVisible());
            // The window's own full screen, not the page's.
            QVERIFY(!h.eval(pageFullscreen).toBool());
            h.press(key);
            QTRY_VERIFY(!h.fullscreen());
            QTRY_VERIFY(h.named(QStringLiteral("playerTopBar"))->isVisible());
        }
        QCOMPARE(h.pageKeys(), QStringList());

        // A double click on the video, twice.
        const QString video = pointOf(QStringLiteral("document.getElementById('zyn-video')"));
        QVERIFY(h.clickPage(video, true));
        QTRY_VERIFY_WITH_TIMEOUT(h.fullscreen(), kTimeout);
        QVERIFY(!h.eval(pageFullscreen).toBool());
        QTest::qWait(600);
        QVERIFY(h.clickPage(video, true));
        QTRY_VERIFY_WITH_TIMEOUT(!h.fullscreen(), kTimeout);
        QVERIFY(h.onPlayer());
        // On the page's control bar: nothing.
        QVERIFY(h.clickPage(pointOf(QStringLiteral("document.getElementById('zyn-now')")), true));
        QTest::qWait(1200);
        QVERIFY(!h.fullscreen());
        h.app->router()->pop();
        QTRY_VERIFY(!h.player());

        // A page whose player box takes the double click for its own full screen.
        h.app->router()->play(filmPage(h, *film, QStringLiteral("?dblclick=fullscreen")));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QVERIFY(h.clickPage(video, true));
        QTRY_VERIFY_WITH_TIMEOUT(h.fullscreen() && h.eval(pageFullscreen).toBool(), kTimeout);
        QTest::qWait(1200);
        QVERIFY(h.fullscreen());
        QVERIFY(h.eval(pageFullscreen).toBool());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.fullscreen());
        QTRY_VERIFY(!h.eval(pageFullscreen).toBool());
        QVERIFY(h.onPlayer());
    }

    // While a text box of the page has the focus (the page's search box, a comment box or an
    // editable region in a frame of the page), the keys are the page's: letters, Space, the
    // arrows, M, F and "?" go into the box and do nothing to the player; Escape still leaves. Out
    // of the box, the keys are the player's again.
    void textBoxesOfThePageTakeTheKeys_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("the page's search box")
            << QString() << QStringLiteral("document.getElementById('zyn-search')") << QStringLiteral("value");
        const QString frame = QStringLiteral("document.getElementById('zyn-comments-frame').contentDocument");
        QTest::newRow("a comment box in a frame")
            << QStringLiteral("?comments=frame") << frame + QStringLiteral(".getElementById('zyn-comment')")
            << QStringLiteral("value");
        QTest::newRow("an editable region in a frame")
            << QStringLiteral("?comments=frame") << frame + QStringLiteral(".getElementById('zyn-comment-rich')")
            << QStringLiteral("textContent");
    }
    void textBoxesOfThePageTakeTheKeys()
    {
        QFETCH(QString, query);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *film = playableTitle(h, false);
        QVERIFY(film);
        QVERIFY(openDetails(h, *film));
        h.app->router()->play(filmPage(h, *film, query));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        QVERIFY(h.videoReady());
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(), QStringLiteral("1.00"), kTimeout);
        const auto typed = [&] {
            return h.eval(QStringLiteral("String(%1.%2).replace(/\\u00a0/g, ' ')").arg(box, text)).toString();
        };

        QVERIFY(h.clickPage(pointOf(box)));
        QTRY_VERIFY_WITH_TIMEOUT(h.host()->pageEditing(), kTimeout);
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_M, Qt::Key_F, Qt::Key_J, Qt::Key_L, Qt::Key_Question,
                 Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_F1})
            h.press(key);
        QTRY_COMPARE(typed(), QStringLiteral("a mfjl?"));
        // Nothing of it reached the player.
        QVERIFY(!videoPaused(h));
        QCOMPARE(h.sound(), QStringLiteral("1.00"));
        QCOMPARE(h.vm()->player()->volumePercent(), 100);
        QVERIFY(!h.vm()->player()->muted());
        QVERIFY(!h.fullscreen());
        QCOMPARE(h.vm()->seekIcon(), QString());
        QVERIFY(!h.vm()->player()->shortcutsShown());
        h.screenshot(QStringLiteral("player_page_text_box.png"));

        // Out of the box, M is the player's again.
        h.eval(box + QStringLiteral(".blur()"));
        QTRY_VERIFY(!h.host()->pageEditing());
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("1.00 muted"));
        QCOMPARE(typed(), QStringLiteral("a mfjl?"));

        // Back in the box, Escape leaves the player.
        QVERIFY(h.clickPage(pointOf(box)));
        QTRY_VERIFY_WITH_TIMEOUT(h.host()->pageEditing(), kTimeout);
        h.press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(h.app->router()->location(), QStringLiteral("/n"), kTimeout);
    }

    // F1 and "?" show the player's keys over it; Escape closes the list and only that (the player
    // stays, in full screen too); "?" again closes it as well.
    void theShortcutsOverlay()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Title *film = playableTitle(h, false);
        QVERIFY(film);
        QVERIFY(openDetails(h, *film));
        h.app->router()->play(filmPage(h, *film));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QVERIFY(h.pageReady());
        h.instrumentPage();
        QQuickItem *overlay = h.named(QStringLiteral("shortcutsOverlay"));
        QVERIFY(overlay);
        QVERIFY(!overlay->isVisible());

        h.press(Qt::Key_F1);
        QTRY_VERIFY(overlay->isVisible());
        QTRY_COMPARE(overlay->opacity(), 1.0);
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(overlay);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Клавиши плеера"));
        QStringList actions = h.visibleTexts(QStringLiteral("shortcutAction"));
        for (const char *action : {"Пауза и продолжение", "Назад на 20 секунд", "Вперёд на 20 секунд",
                 "Громче и тише на 10 %", "Выключить и включить звук", "Во весь экран и обратно", "Эта подсказка"})
            QVERIFY2(actions.contains(QString::fromUtf8(action)), action);
        QQuickItem *row = h.named(QStringLiteral("shortcutRow3"));
        QVERIFY(row);
        QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name),
            QStringLiteral("↑, ↓ — Громче и тише на 10 %"));
        h.screenshot(QStringLiteral("player_shortcuts.png"));
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QTest::qWait(300);
        QVERIFY(h.onPlayer());

        // "?" opens and closes it; in full screen, Escape closes it and leaves full screen alone.
        h.press(Qt::Key_Question);
        QTRY_VERIFY(overlay->isVisible());
        h.press(Qt::Key_Question);
        QTRY_VERIFY(!overlay->isVisible());
        h.press(Qt::Key_F);
        QTRY_VERIFY(h.fullscreen());
        h.press(Qt::Key_Question);
        QTRY_VERIFY(overlay->isVisible());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(h.fullscreen());
        QVERIFY(h.onPlayer());
        QCOMPARE(h.pageKeys(), QStringList());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.fullscreen());
        h.press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(h.app->router()->location(), QStringLiteral("/n"), kTimeout);
    }

    // Without an address: the advertisement page, only Escape (and M, F1) acts, no poll.
    void advertisementMode()
    {
        PlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->push(QStringLiteral("/u"));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm(), kTimeout);
        QCOMPARE(h.vm()->isAd(), true);
        QCOMPARE(h.named(QStringLiteral("playerTitle"))->property("text").toString(), QStringLiteral("Реклама"));
        QQuickItem *countdown = h.named(QStringLiteral("adCountdown"));
        QVERIFY(countdown && countdown->isVisible());
        QCOMPARE(countdown->property("text").toString(), QStringLiteral("Начало через … сек…"));
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.host()->url(), h.app->appViewModel()->playerInfo()->adverDomain, kTimeout);
        QVERIFY(h.pageReady());
        // The advertisement's page shows itself once loaded: no spinner over its playing video.
        QQuickItem *spinner = h.named(QStringLiteral("playerSpinner"));
        QVERIFY(spinner);
        QTRY_VERIFY_WITH_TIMEOUT(!videoPaused(h) && videoTime(h) > 0.3, kTimeout);
        QTRY_VERIFY(!spinner->isVisible());
        h.instrumentPage();
        QTest::qWait(800);
        QVERIFY(!spinner->isVisible());
        h.screenshot(QStringLiteral("player_advertisement.png"));

        const QList<Qt::Key> keys {Qt::Key_Left, Qt::Key_J, Qt::Key_L, Qt::Key_Right, Qt::Key_Space, Qt::Key_Return};
        for (Qt::Key key : keys)
            h.press(key);
        QTRY_COMPARE(h.pageKeys(),
            (QStringList {QStringLiteral("ArrowLeft"), QStringLiteral("j"), QStringLiteral("l"),
                QStringLiteral("ArrowRight"), QStringLiteral(" "), QStringLiteral("Enter")}));
        QCOMPARE(h.vm()->seekIcon(), QString());
        QTest::qWait(2500);
        QCOMPARE(h.polls(), 0);
        // It keeps no position and offers nothing.
        QVERIFY(!h.vm()->playbackKey());
        QCOMPARE(h.vm()->offerShown(), false);
        // M mutes the advertisement too; its list of keys has no seeking, volume keys or full screen.
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("1.00 muted"));
        h.press(Qt::Key_F1);
        QTRY_VERIFY(h.named(QStringLiteral("shortcutsOverlay"))->isVisible());
        QCOMPARE(h.visibleTexts(QStringLiteral("shortcutAction")),
            (QStringList {QStringLiteral("Выключить и включить звук"), QStringLiteral("Эта подсказка"),
                QStringLiteral("Выйти из полноэкранного режима, иначе закрыть плеер")}));
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.named(QStringLiteral("shortcutsOverlay"))->isVisible());
        QCOMPARE(h.app->router()->location(), QStringLiteral("/u"));
        QCOMPARE(h.pageKeys().size(), keys.size());

        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/x"));
    }
};

int main(int argc, char **argv)
{
    LaunchRecorder recorder;
    launches = &recorder;
    QtWebEngineQuick::initialize();
    // As the application itself: QTest reaches the application object as a QApplication.
    QApplication app(argc, argv);
    TestPlayerScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_player_screen.moc"
