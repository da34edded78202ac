// The players as a desktop citizen, in the real root view with the real browser engine against the
// stand-in service, on the private session bus dbus-run-session gives this test: while a player is
// open the application is the MPRIS player "org.mpris.MediaPlayer2.zyn" and goes with the player;
// the desktop's Play/Pause/Stop reach the page, Next/Previous switch TV channels, the metadata and
// the playback status follow (with PropertiesChanged); the film's position and length are told and
// the desktop seeks the page's video (Seek, SetPosition, Seeked); Volume is the players' sound, read and
// written; a stand-in screensaver registered here
// records that the inhibit is taken while video plays and released on pause, on leaving and on a
// crash of the page; and a page renderer killed under a playing page shows the crash page, whose
// button loads the page again, and the next player works. The crash page's screenshot goes to
// test-artifacts/.
#include "app_fixture.h"

#include "data/dto/tv_records.h"
#include "navigation/app_router.h"
#include "navigation/destination.h"
#include "page_script.h"
#include "platform/media_session.h"
#include "state/app_view_model.h"
#include "ui/screens/details/details_view_model.h"
#include "ui/screens/player/player_view_model.h"
#include "ui/screens/tv/tv_channels_view_model.h"
#include "ui/screens/tvplayer/native_player_view_model.h"
#include "web/desktop_web_view.h"
#include "web/web_environment.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

constexpr int kTimeout = 30000;
constexpr int kPlayTimeout = 90000;
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.zyn");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

// The desktop's screensaver as this test's bus has it: records the application's calls and hands
// out cookies. The browser engine asks the screensaver on its own while media plays: only the calls
// from the application's connection are recorded.
class ScreenSaverStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Call
    {
        QString method;
        QString application;
        QString reason;
        uint cookie = 0;
    };
    QList<Call> calls;
    QList<uint> held;

    [[nodiscard]] int count(const QString &method) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call &c) { return c.method == method; }));
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        const uint cookie = ++m_next;
        if (!fromApplication())
            return cookie;
        calls.append({QStringLiteral("Inhibit"), application, reason, cookie});
        held.append(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        if (!fromApplication())
            return;
        calls.append({QStringLiteral("UnInhibit"), {}, {}, cookie});
        held.removeAll(cookie);
    }

private:
    [[nodiscard]] bool fromApplication() const
    {
        return calledFromDBus() && message().service() == QDBusConnection::sessionBus().baseService();
    }

    uint m_next = 40;
};

// PlaybackStatus and Volume values as the player's PropertiesChanged signals told them, and the
// positions its Seeked signals told.
class PropertyLog : public QObject
{
    Q_OBJECT

public:
    QStringList statuses;
    QList<qlonglong> seeked;
    QList<double> volumes;

public Q_SLOTS:
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &)
    {
        if (interface == kPlayer && properties.contains(QStringLiteral("PlaybackStatus")))
            statuses.append(properties.value(QStringLiteral("PlaybackStatus")).toString());
        if (interface == kPlayer && properties.contains(QStringLiteral("Volume")))
            volumes.append(properties.value(QStringLiteral("Volume")).toDouble());
    }
    void seekedTo(qlonglong position) { seeked.append(position); }
};

namespace {

// The desktop's side: a connection of its own to the test's bus, as a panel applet has.
struct DesktopClient
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));

    [[nodiscard]] bool hasPlayer() const { return bus.interface()->isServiceRegistered(kService); }
    // Every MPRIS player on the bus, by its name.
    [[nodiscard]] QStringList players() const
    {
        QStringList names = bus.interface()->registeredServiceNames().value().filter(kRoot + QLatin1Char('.'));
        names.sort();
        return names;
    }

    // The application answers on this thread: every call waits in an event loop.
    QDBusMessage callAndWait(const QDBusMessage &call) const
    {
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
        if (!watcher.isFinished())
            QSignalSpy(&watcher, &QDBusPendingCallWatcher::finished).wait(12000);
        return watcher.reply();
    }
    QVariant property(const QString &interface, const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = callAndWait(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }
    [[nodiscard]] QString status() const { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    [[nodiscard]] QVariantMap metadata() const
    {
        const QVariant value = property(kPlayer, QStringLiteral("Metadata"));
        return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                                 : value.toMap();
    }
    [[nodiscard]] QString title() const { return metadata().value(QStringLiteral("xesam:title")).toString(); }
    bool call(const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
        message.setArguments(arguments);
        const QDBusMessage reply = callAndWait(message);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    [[nodiscard]] qlonglong position() const { return property(kPlayer, QStringLiteral("Position")).toLongLong(); }
    [[nodiscard]] double volume() const { return property(kPlayer, QStringLiteral("Volume")).toDouble(); }
    // Sets a property of the player as a desktop does; false when the application refused it.
    bool setProperty(const QString &name, const QVariant &value) const
    {
        QDBusMessage set = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << kPlayer << name << QVariant::fromValue(QDBusVariant(value));
        return callAndWait(set).type() == QDBusMessage::ReplyMessage;
    }
    [[nodiscard]] QDBusObjectPath trackId() const
    {
        return metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    }
};

struct App : AppFixture
{
    // `userKey`: stored before the start, as a returning user has it.
    explicit App(const QString &userKey = {})
        : AppFixture({.userKey = userKey})
    { }

    QQuickItem *visibleNamed(const QString &name) const
    {
        QQuickItem *item = named(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // The browser host item of the player on screen.
    QQuickItem *hostItem() const
    {
        if (QQuickItem *movie = visibleNamed(QStringLiteral("playerScreen")))
            return findNamed(movie, QStringLiteral("playerHost"));
        if (QQuickItem *tv = visibleNamed(QStringLiteral("nativePlayerScreen")))
            return tv->property("host").value<QQuickItem *>();
        return nullptr;
    }
    DesktopWebView *host() const
    {
        QQuickItem *item = hostItem();
        return item ? item->property("controller").value<DesktopWebView *>() : nullptr;
    }
    qint64 rendererPid() const
    {
        QQuickItem *item = hostItem();
        auto *view = item ? item->property("view").value<QObject *>() : nullptr;
        return view ? view->property("renderProcessPid").toLongLong() : 0;
    }
    QVariant eval(const QString &script) const { return evalInPage(host(), script); }
    // The sound of the video with that id in the page shown: its volume to the hundredth, " muted"
    // while muted.
    QString sound(const QString &videoId) const
    {
        return eval(QStringLiteral("(function () { var v = document.getElementById('%1');"
                                   " return v ? v.volume.toFixed(2) + (v.muted ? ' muted' : '') : 'none'; })()")
                        .arg(videoId))
            .toString();
    }
    bool movieVideoPaused() const
    {
        return eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool();
    }
    double movieVideoTime() const
    {
        return eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble();
    }
    bool moviePageReady() const
    {
        return QTest::qWaitFor(
            [this] {
                // The interface lives in the application's script world of the page.
                return host()
                    && evalInPage(host(),
                        QStringLiteral("typeof _ZYN_app_injected_API === 'object' && "
                                       "(window.__zynInjected || []).indexOf('movie') >= 0"),
                        true, true)
                           .toBool();
            },
            kTimeout);
    }
    NativePlayerViewModel *tvVm() const
    {
        QQuickItem *p = visibleNamed(QStringLiteral("nativePlayerScreen"));
        return p ? p->property("vm").value<NativePlayerViewModel *>() : nullptr;
    }
    MediaSession *session() const { return composition->mediaSession(); }

    // A film's player page, opened from its details screen as the user does.
    QString openFilm()
    {
        if (!run())
            return {};
        const demo::Title *film = nullptr;
        for (const demo::Title &t : demo.service->catalogue().titles)
            if (!t.isSeries() && !t.collapseId.empty() && !t.playerLinksMissing) {
                film = &t;
                break;
            }
        if (!film)
            return {};
        filmTitle = QString::fromStdString(film->title);
        app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(QString::number(film->id))));
        const auto detailsLoaded = [this] {
            QQuickItem *s = named(QStringLiteral("detailsScreen"));
            auto *details = s ? s->property("vm").value<DetailsViewModel *>() : nullptr;
            return details && !details->isLoading() && app->appViewModel()->playerInfo();
        };
        if (!QTest::qWaitFor(detailsLoaded, kTimeout))
            return {};
        return QString::fromStdString(demo.service->hosts().base(demo::Role::VideoHost))
            + QStringLiteral("/embed/movie/") + QString::fromStdString(film->collapseId);
    }

    QString filmTitle;
};

} // namespace

class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private:
    QDBusConnection m_saverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
    ScreenSaverStandIn m_saver;
    QString m_saverPath;

    // The stand-in answers at `path` only (desktops use one of two).
    void serveScreenSaverAt(const QString &path)
    {
        if (!m_saverPath.isEmpty())
            m_saverBus.unregisterObject(m_saverPath);
        QVERIFY(m_saverBus.registerObject(path, &m_saver, QDBusConnection::ExportAllSlots));
        m_saverPath = path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
        QVERIFY(m_saverBus.isConnected());
        QVERIFY(m_saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    // An application that ends lets the screensaver go (and nothing of it is left for the next).
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(m_saver.held.isEmpty(), 10000); }

    void init()
    {
        m_saver.calls.clear();
        m_saver.held.clear();
    }

    // The movie player on the bus: its controls reach the page, its status follows the page
    // (whatever paused it), the screensaver is held only while the video plays, and the player
    // leaves the bus with the screen.
    void moviePlayer()
    {
        serveScreenSaverAt(QStringLiteral("/org/freedesktop/ScreenSaver"));
        App h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        DesktopClient desktop;
        PropertyLog log;
        QVERIFY(desktop.bus.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), &log, SLOT(changed(QString, QVariantMap, QStringList))));
        const QString page = h.openFilm();
        QVERIFY(!page.isEmpty());
        // Not a player until a player screen opens.
        QTest::qWait(300);
        QVERIFY(!desktop.hasPlayer());

        h.app->router()->play(page);
        QVERIFY(h.moviePageReady());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasPlayer(), kTimeout);
        QCOMPARE(desktop.property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("ZYN"));
        QCOMPARE(desktop.property(kRoot, QStringLiteral("CanQuit")).toBool(), false);
        QCOMPARE(desktop.property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("CanPause")).toBool(), true);
        QCOMPARE(desktop.title(), h.filmTitle);
        QVERIFY(desktop.metadata().value(QStringLiteral("mpris:trackid")).canConvert<QDBusObjectPath>());
        // The page autoplays: playing, and the screensaver held with our name and reason.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_saver.held.size(), 1, kTimeout);
        // Made audible, the page's video gets the engine's media session, which the engine would
        // put on the bus as a player of its own ("about:blank"): after three seconds of sound, the
        // application's player is still the only one.
        QVERIFY(h.eval(QStringLiteral("(function(){var v=document.getElementById('zyn-video'), last=v.currentTime;"
                                      "window.__zynAudible=0; v.loop=true; v.muted=false;"
                                      "v.addEventListener('timeupdate',function(){var d=v.currentTime-last;"
                                      "if(d>0&&d<1&&!v.muted)window.__zynAudible+=d; last=v.currentTime;});"
                                      "return true;})()"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            desktop.players().size() > 1 || h.eval(QStringLiteral("window.__zynAudible")).toDouble() > 3, kTimeout);
        QCOMPARE(desktop.players(), QStringList {kService});
        QCOMPARE(m_saver.calls.at(0).application, QStringLiteral("ZYN"));
        QCOMPARE(m_saver.calls.at(0).reason, QStringLiteral("Воспроизведение видео"));
        QVERIFY(h.session()->inhibited());

        // The desktop's Pause and PlayPause act on the page's video.
        QVERIFY(desktop.call(QStringLiteral("Pause")));
        QTRY_VERIFY(h.movieVideoPaused());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Paused"));
        QTRY_VERIFY(m_saver.held.isEmpty());
        QTRY_VERIFY(log.statuses.contains(QStringLiteral("Paused")));
        QVERIFY(desktop.call(QStringLiteral("PlayPause")));
        QTRY_VERIFY(!h.movieVideoPaused());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Playing"));
        QTRY_COMPARE(m_saver.held.size(), 1);
        // Play on a playing video keeps it playing.
        QVERIFY(desktop.call(QStringLiteral("Play")));
        QTest::qWait(300);
        QVERIFY(!h.movieVideoPaused());

        // The player's own key pauses the page: the desktop sees it too.
        h.press(Qt::Key_Space);
        QTRY_VERIFY(h.movieVideoPaused());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Paused"));
        QTRY_VERIFY(m_saver.held.isEmpty());
        h.press(Qt::Key_Space);
        QTRY_COMPARE(desktop.status(), QStringLiteral("Playing"));
        QTRY_COMPARE(m_saver.held.size(), 1);

        // Stop leaves the player: off the bus, and the screensaver is let go.
        QVERIFY(desktop.call(QStringLiteral("Stop")));
        QTRY_COMPARE_WITH_TIMEOUT(h.app->router()->location(), QStringLiteral("/n"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);
        QTRY_VERIFY(m_saver.held.isEmpty());
        QVERIFY(!h.session()->inhibited());
        QCOMPARE(m_saver.count(QStringLiteral("Inhibit")), m_saver.count(QStringLiteral("UnInhibit")));
    }

    // The film's position and length on the bus: Position moves on while the video plays and
    // stands while it is paused; SetPosition and Seek move the page's video, each told with
    // Seeked; a stale track's SetPosition is ignored.
    void moviePlayerPosition()
    {
        serveScreenSaverAt(QStringLiteral("/org/freedesktop/ScreenSaver"));
        App h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        DesktopClient desktop;
        PropertyLog log;
        QVERIFY(
            desktop.bus.connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &log, SLOT(seekedTo(qlonglong))));
        const QString page = h.openFilm();
        QVERIFY(!page.isEmpty());
        h.app->router()->play(page);
        QVERIFY(h.moviePageReady());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasPlayer(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);

        // The length, once the page told it, and seeking with it.
        QTRY_VERIFY_WITH_TIMEOUT(desktop.property(kPlayer, QStringLiteral("CanSeek")).toBool(), kTimeout);
        const qlonglong length = desktop.metadata().value(QStringLiteral("mpris:length")).toLongLong();
        QVERIFY2(std::abs(length - 600'000'000LL) < 1'000'000, qPrintable(QString::number(length)));
        const QDBusObjectPath track = desktop.trackId();
        QVERIFY(!track.path().isEmpty());

        // Position moves on while it plays.
        const qlonglong first = desktop.position();
        QTRY_VERIFY_WITH_TIMEOUT(desktop.position() > first + 1'500'000, kTimeout);
        QVERIFY(desktop.position() < qlonglong(h.movieVideoTime() * 1e6) + 3'000'000);

        // SetPosition to 5:00: the page's video goes there, and Seeked says so.
        QVERIFY(desktop.call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(300'000'000)}));
        QTRY_VERIFY_WITH_TIMEOUT(h.movieVideoTime() >= 299.5 && h.movieVideoTime() < 310, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!log.seeked.isEmpty(), kTimeout);
        QVERIFY2(
            std::abs(log.seeked.last() - 300'000'000LL) < 2'000'000, qPrintable(QString::number(log.seeked.last())));
        QVERIFY(desktop.position() >= 299'500'000 && desktop.position() < 312'000'000);
        // Seek by a minute.
        const int seekedBefore = int(log.seeked.size());
        QVERIFY(desktop.call(QStringLiteral("Seek"), {qlonglong(60'000'000)}));
        QTRY_VERIFY_WITH_TIMEOUT(h.movieVideoTime() >= 359 && h.movieVideoTime() < 372, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(log.seeked.size() > seekedBefore, kTimeout);
        QVERIFY(desktop.position() >= 359'000'000);
        // A stale track, a position past the end and one before the start: nothing is asked.
        QSignalSpy asked(h.session(), &MediaSession::setPositionRequested);
        QVERIFY(desktop.call(QStringLiteral("SetPosition"),
            {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/zyn/track/0"))),
                qlonglong(100'000'000)}));
        QVERIFY(desktop.call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(900'000'000)}));
        QVERIFY(desktop.call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(-1)}));
        QCOMPARE(asked.size(), 0);

        // Paused, the position stands.
        QVERIFY(desktop.call(QStringLiteral("Pause")));
        QTRY_COMPARE(desktop.status(), QStringLiteral("Paused"));
        const qlonglong paused = desktop.position();
        QTest::qWait(1200);
        QVERIFY2(std::abs(desktop.position() - paused) < 300'000, qPrintable(QString::number(desktop.position())));
        QVERIFY(desktop.call(QStringLiteral("Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);
    }

    // Volume on the bus is the player's sound, read and written: the player's keys and M move it
    // (told with PropertiesChanged), and the desktop's Volume sets the page's video (a muted one is
    // heard again; below 0 is 0); the same in the TV player, on the stream page's video, with the
    // level the movie player left.
    void volumeOnTheBus()
    {
        serveScreenSaverAt(QStringLiteral("/org/freedesktop/ScreenSaver"));
        // Signed in with TV, for the TV player.
        App h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        DesktopClient desktop;
        PropertyLog log;
        QVERIFY(desktop.bus.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), &log, SLOT(changed(QString, QVariantMap, QStringList))));
        const QString page = h.openFilm();
        QVERIFY(!page.isEmpty());
        h.app->router()->play(page);
        QVERIFY(h.moviePageReady());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasPlayer(), kTimeout);
        const QString video = QStringLiteral("zyn-video");
        QTRY_COMPARE_WITH_TIMEOUT(h.sound(video), QStringLiteral("1.00"), kTimeout);
        QCOMPARE(desktop.volume(), 1.0);

        h.press(Qt::Key_Down);
        QTRY_COMPARE(desktop.volume(), 0.9);
        QTRY_VERIFY(log.volumes.contains(0.9));
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.90"));

        QVERIFY(desktop.setProperty(QStringLiteral("Volume"), 0.3));
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.30"));
        QCOMPARE(desktop.volume(), 0.3);
        QTRY_VERIFY(log.volumes.contains(0.3));
        QCOMPARE(h.preferences()->playerVolume(), 30);
        QTRY_VERIFY(h.visibleNamed(QStringLiteral("volumeIndicator")));

        // Muted: 0 on the bus; the desktop's level makes it heard again.
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.30 muted"));
        QTRY_COMPARE(desktop.volume(), 0.0);
        QVERIFY(desktop.setProperty(QStringLiteral("Volume"), 0.55));
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.55"));
        QTRY_COMPARE(desktop.volume(), 0.55);
        QVERIFY(desktop.setProperty(QStringLiteral("Volume"), -2.0));
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.00"));
        QVERIFY(desktop.setProperty(QStringLiteral("Volume"), 0.6));
        QTRY_COMPARE(h.sound(video), QStringLiteral("0.60"));
        QVERIFY(desktop.call(QStringLiteral("Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);

        // The TV player: the level the movie player left, on the stream page's video.
        h.app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        TvChannelsViewModel *channels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QQuickItem *s = h.named(QStringLiteral("tvChannelsScreen"));
                channels = s ? s->property("vm").value<TvChannelsViewModel *>() : nullptr;
                return channels && !channels->isLoading() && !channels->allChannels().isEmpty();
            }(),
            kTimeout);
        QVERIFY(!channels->allChannels().isEmpty());
        channels->openChannel(QVariant::fromValue(channels->allChannels().constFirst()));
        QTRY_VERIFY_WITH_TIMEOUT(h.tvVm() && h.host(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasPlayer(), kTimeout);
        const QString stream = QStringLiteral("player");
        QTRY_COMPARE_WITH_TIMEOUT(desktop.volume(), 0.6, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.eval(QStringLiteral("(function(){var v=document.getElementById('player');"
                                                       "return v ? v.currentTime : -1;})()"))
                                     .toDouble()
                > 0,
            kPlayTimeout);
        QTRY_COMPARE(h.sound(stream), QStringLiteral("0.60"));
        QVERIFY(desktop.setProperty(QStringLiteral("Volume"), 0.25));
        QTRY_COMPARE(h.sound(stream), QStringLiteral("0.25"));
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(stream), QStringLiteral("0.25 muted"));
        QTRY_COMPARE(desktop.volume(), 0.0);
        QVERIFY(desktop.call(QStringLiteral("Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);
    }

    // A renderer killed under a playing page: the crash page instead of a blank area, the
    // screensaver let go, the page loaded again by its button, and the next player works.
    void killedRenderer()
    {
        serveScreenSaverAt(QStringLiteral("/org/freedesktop/ScreenSaver"));
        App h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        DesktopClient desktop;
        const QString page = h.openFilm();
        QVERIFY(!page.isEmpty());
        h.app->router()->play(page);
        QVERIFY(h.moviePageReady());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_saver.held.size(), 1, kTimeout);
        QQuickItem *panel = h.named(QStringLiteral("pageCrashedPanel"));
        QVERIFY(panel && !panel->isVisible());

        const qint64 pid = h.rendererPid();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kTimeout);
        QVERIFY(h.host()->crashed());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Stopped"));
        QTRY_VERIFY(m_saver.held.isEmpty());
        // The application goes on: still the player, still on the bus.
        QVERIFY(h.app->router()->location().startsWith(u"/u"));
        QVERIFY(desktop.hasPlayer());
        QCOMPARE(
            h.named(QStringLiteral("pageReloadButton"))->property("label").toString(), QStringLiteral("Перезагрузить"));
        QTest::qWait(300);
        h.screenshot(QStringLiteral("player_page_crashed.png"));

        h.click(h.named(QStringLiteral("pageReloadButton")));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!h.host()->crashed());
        QVERIFY(h.moviePageReady());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE(m_saver.held.size(), 1);
        QVERIFY(h.rendererPid() > 0 && h.rendererPid() != pid);

        // Killed again, then left: the next player plays.
        QCOMPARE(::kill(pid_t(h.rendererPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kTimeout);
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);
        h.app->router()->play(page);
        QVERIFY(h.moviePageReady());
        QVERIFY(!h.host()->crashed());
        QTRY_VERIFY_WITH_TIMEOUT(!h.movieVideoPaused(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE(m_saver.held.size(), 1);
    }

    // The TV player on the bus: the channel and the programme on air as metadata, Next and
    // Previous switch channels, Play/Pause follow the player's pause, a crash of the stream page
    // lets the screensaver go. The screensaver answers only at its older path here.
    void tvPlayer()
    {
        serveScreenSaverAt(QStringLiteral("/ScreenSaver"));
        App h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        DesktopClient desktop;
        QVERIFY(h.run());
        h.app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        TvChannelsViewModel *channels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QQuickItem *s = h.named(QStringLiteral("tvChannelsScreen"));
                channels = s ? s->property("vm").value<TvChannelsViewModel *>() : nullptr;
                return channels && !channels->isLoading() && !channels->allChannels().isEmpty();
            }(),
            kTimeout);
        for (const TvChannel &c : channels->allChannels())
            if (c.name == u"Первый демо")
                channels->openChannel(QVariant::fromValue(c));
        QTRY_VERIFY_WITH_TIMEOUT(h.tvVm() && h.host(), kTimeout);
        NativePlayerViewModel *vm = h.tvVm();
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasPlayer(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(vm->channelCount() >= 2, kTimeout);
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), true);
        QCOMPARE(desktop.title(), QStringLiteral("Первый демо"));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.status(), QStringLiteral("Playing"), kTimeout);
        // A live channel has no position to seek to.
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("CanSeek")).toBool(), false);
        QVERIFY(!desktop.metadata().contains(QStringLiteral("mpris:length")));
        QCOMPARE(desktop.property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_saver.held.size(), 1, kTimeout);
        // The programme on air, as the player's title shows it.
        QTRY_VERIFY_WITH_TIMEOUT(vm->title().startsWith(u"Первый демо — "), kTimeout);
        QTRY_COMPARE(desktop.metadata().value(QStringLiteral("xesam:artist")).toStringList(),
            QStringList {vm->title().mid(QStringLiteral("Первый демо — ").size())});

        // Next and Previous from the desktop switch the channel.
        const int first = vm->cursor();
        const QString firstId = vm->hostIdentity();
        QVERIFY(desktop.call(QStringLiteral("Next")));
        QTRY_COMPARE(vm->cursor(), (first + 1) % vm->channelCount());
        QTRY_VERIFY(vm->hostIdentity() != firstId);
        const QString second = vm->channelList().at(vm->cursor()).name;
        QTRY_COMPARE(desktop.title(), second);
        QVERIFY(desktop.call(QStringLiteral("Previous")));
        QTRY_COMPARE(vm->cursor(), first);
        QTRY_COMPARE(desktop.title(), QStringLiteral("Первый демо"));

        // Pause and Play: the player's pause, the status and the screensaver follow.
        QVERIFY(desktop.call(QStringLiteral("PlayPause")));
        QTRY_VERIFY(vm->paused());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Paused"));
        QTRY_VERIFY(m_saver.held.isEmpty());
        QVERIFY(desktop.call(QStringLiteral("Pause")));
        QTest::qWait(200);
        QVERIFY(vm->paused());
        QVERIFY(desktop.call(QStringLiteral("Play")));
        QTRY_VERIFY(!vm->paused());
        QTRY_COMPARE(desktop.status(), QStringLiteral("Playing"));
        QTRY_COMPARE(m_saver.held.size(), 1);

        // The stream page's renderer killed: the crash page, the screensaver let go; reloaded.
        QTRY_VERIFY_WITH_TIMEOUT(h.rendererPid() > 0, kTimeout);
        QCOMPARE(::kill(pid_t(h.rendererPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(h.visibleNamed(QStringLiteral("pageCrashedPanel")), kTimeout);
        QTRY_COMPARE(desktop.status(), QStringLiteral("Stopped"));
        QTRY_VERIFY(m_saver.held.isEmpty());
        h.click(h.named(QStringLiteral("pageReloadButton")));
        QTRY_VERIFY(!h.visibleNamed(QStringLiteral("pageCrashedPanel")));
        QTRY_COMPARE(desktop.status(), QStringLiteral("Playing"));
        QTRY_VERIFY_WITH_TIMEOUT(h.eval(QStringLiteral("(function(){var v=document.getElementById('player');"
                                                       "return v ? v.currentTime : -1;})()"))
                                     .toDouble()
                > 0,
            kPlayTimeout);

        // Stop leaves the player and the bus.
        QVERIFY(desktop.call(QStringLiteral("Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.tvVm(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.hasPlayer(), kTimeout);
        QTRY_VERIFY(m_saver.held.isEmpty());
        QCOMPARE(m_saver.count(QStringLiteral("Inhibit")), m_saver.count(QStringLiteral("UnInhibit")));
    }
};

int main(int argc, char **argv)
{
    // The engine started as the application starts it.
    prepareEngineFlags();
    QtWebEngineQuick::initialize();
    // As the application itself: QTest reaches the application object as a QApplication.
    QApplication app(argc, argv);
    TestDesktopIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_integration.moc"
