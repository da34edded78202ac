// The TV player in the real root view with the real browser engine, against the stand-in's
// channels, guides and live HLS over HTTPS: a channel opened from the TV channels screen plays
// live, time shift by keys and from the guide loads the right "utc" addresses (the programme on air
// plays live), pause (the page's video stands still, the desktop is told Paused) and resume from
// the paused moment, a channel without time shift, channel switching by buttons and keys (PageUp,
// PageDown, Backspace, the arrows and Enter in the open strip and guide), the channels screen
// showing the channel switched to on the way back, the guide refresh that keeps the guide as the
// user left it and its scroll, the controls' veil going with the guide open, one toggle per drag on
// either strip, the centre row beside the guide in a narrow window, full screen and the Escape
// order, an address-only route and the page's "escape" messages; a stream that fails or stalls is
// noticed, retried and plays again by itself once it is back; M mutes the stream at the kept level
// and F1 lists the player's keys. Screenshots of the player with its controls, the jump signs, the guide open (with and
// without the veil, 1280 and 640 wide), the strip's key frame, full screen with the exit hint and without signal go to
// test-artifacts/.
#include "app_fixture.h"

#include "data/dto/tv_records.h"
#include "data/percent_encoding.h"
#include "navigation/app_router.h"
#include "navigation/destination.h"
#include "page_script.h"
#include "platform/media_session.h"
#include "state/app_view_model.h"
#include "theme/theme.h"
#include "ui/screens/tv/tv_channels_view_model.h"
#include "ui/screens/tvplayer/native_player_view_model.h"
#include "web/app_scheme.h"
#include "web/desktop_web_view.h"

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <mutex>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

constexpr int kTimeout = 30000;
// The first HLS segments of a fresh engine can take a while on a loaded machine.
constexpr int kPlayTimeout = 90000;
const QString kPremiumKey = QStringLiteral("premiumdemo2024key");

// The log lines written while it is alive (and passed on as before).
class LogCapture
{
public:
    LogCapture()
    {
        {
            std::lock_guard lock(s_mutex);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }
    [[nodiscard]] int count(const QString &part) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
    static inline std::mutex s_mutex;
};

// A premium user's application, signed in at the start.
struct TvPlayerApp : AppFixture
{
    TvPlayerApp()
        : AppFixture({.userKey = kPremiumKey})
    { }

    QQuickItem *player() const
    {
        QQuickItem *p = named(QStringLiteral("nativePlayerScreen"));
        return p && p->isVisible() ? p : nullptr;
    }
    NativePlayerViewModel *vm() const
    {
        QQuickItem *p = player();
        return p ? p->property("vm").value<NativePlayerViewModel *>() : nullptr;
    }
    // The host item of the channel shown now (the one being replaced may still be there).
    QQuickItem *hostItem() const
    {
        QQuickItem *p = player();
        NativePlayerViewModel *model = vm();
        if (!p || !model)
            return nullptr;
        auto *item = p->property("host").value<QQuickItem *>();
        return item && item->property("identity").toString() == model->hostIdentity() ? item : nullptr;
    }
    DesktopWebView *host() const
    {
        QQuickItem *item = hostItem();
        return item ? item->property("controller").value<DesktopWebView *>() : nullptr;
    }
    QVariant eval(const QString &script) const { return evalInPage(host(), script); }
    // The stream's sound as the page's video has it: its volume to the hundredth, " muted" while
    // muted ("none" without a video).
    QString sound() const
    {
        return eval(QStringLiteral("(function () { var v = document.getElementById('player');"
                                   " return v ? v.volume.toFixed(2) + (v.muted ? ' muted' : '') : 'none'; })()"))
            .toString();
    }
    double videoTime() const
    {
        return eval(QStringLiteral("(function(){var v=document.getElementById('player');"
                                   "return v ? v.currentTime : -1;})()"))
            .toDouble();
    }
    // What the page's video and the stream page's watch say, for a failure's message.
    QString videoState() const
    {
        const NativePlayerViewModel *model = vm();
        return QStringLiteral("player paused %1, page paused %2, page: ")
                   .arg(model && model->paused())
                   .arg(model && model->pagePaused())
            + eval(QStringLiteral("(function(){var v=document.getElementById('player');if(!v)return 'no video';"
                                  "return JSON.stringify({paused:v.paused,time:v.currentTime,ready:v.readyState,"
                                  "hold:v.getAttribute('data-zyn-hold'),watch:window.__zynStream});})()"))
                  .toString();
    }
    // The page's video is paused.
    bool videoPaused() const
    {
        return eval(QStringLiteral("(function(){var v=document.getElementById('player');"
                                   "return v ? v.paused : false;})()"))
            .toBool();
    }
    MediaSession::Status mprisStatus() const { return composition->mediaSession()->status(); }
    // The page in the host is the stream page of an address holding `part`.
    bool pageShows(const QString &part) const
    {
        return eval(QStringLiteral("document.documentElement.outerHTML.indexOf('%1') >= 0").arg(part)).toBool();
    }
    // The page of the shown channel plays: its video time moves on by more than a second.
    bool playing() const
    {
        double start = -1;
        if (!QTest::qWaitFor(
                [&] {
                    start = videoTime();
                    return start > 0;
                },
                kPlayTimeout))
            return false;
        return QTest::qWaitFor([&] { return videoTime() > start + 1.0; }, kTimeout);
    }

    // The root view, the TV channels, then the channel named `name` opened as the user does.
    bool openChannel(const QString &name, QSize size = {1280, 800})
    {
        if (!run(size))
            return false;
        app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        TvChannelsViewModel *channels = nullptr;
        const auto tvVm = [&] {
            QQuickItem *s = named(QStringLiteral("tvChannelsScreen"));
            channels = s ? s->property("vm").value<TvChannelsViewModel *>() : nullptr;
            return channels && !channels->isLoading() && !channels->allChannels().isEmpty();
        };
        if (!QTest::qWaitFor(tvVm, kTimeout))
            return false;
        for (const TvChannel &c : channels->allChannels())
            if (c.name == name) {
                channels->openChannel(QVariant::fromValue(c));
                return QTest::qWaitFor([this] { return vm() != nullptr && host() != nullptr; }, kTimeout);
            }
        return false;
    }

    // The address's "utc" value, or -1.
    static qint64 utcOf(const QString &address)
    {
        const auto m = QRegularExpression(QStringLiteral("[?&]utc=(\\d+)")).match(address);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    // The guide's row `index`, brought into the list's view and found once the list stands still:
    // a row built ahead of the scroll (or still sliding) counts as visible without being on show,
    // and a click at it would land elsewhere.
    QQuickItem *guideRow(int index) const
    {
        QQuickItem *row = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                QQuickItem *list = named(QStringLiteral("epgList"));
                if (!list || list->property("moving").toBool())
                    return false;
                for (QQuickItem *r : findAllNamed(list, QStringLiteral("epgRow")))
                    if (r->property("index").toInt() == index && r->isVisible()) {
                        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
                        if (shown.contains(r->mapRectToScene(QRectF(0, 0, r->width(), r->height())))) {
                            row = r;
                            return true;
                        }
                    }
                QMetaObject::invokeMethod(
                    list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4 /* ListView.Contain */));
                return false;
            },
            kTimeout);
        return found ? row : nullptr;
    }
    bool streamRequested(qint64 utc) const
    {
        const std::string needle = "utc=" + std::to_string(utc);
        for (const auto &r : demo.service->requests())
            if ((r.host == "tv-main" || r.host == "tv-backup") && r.target.find(needle) != std::string::npos)
                return true;
        return false;
    }
};

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class TestTvPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("live") << qint64(0) << "00:00";
        QTest::newRow("one minute back") << qint64(-60) << "-01:00";
        QTest::newRow("under an hour") << qint64(-3599) << "-59:59";
        QTest::newRow("an hour") << qint64(-3600) << "-1:00:00";
        QTest::newRow("hours, unpadded") << qint64(-(25 * 3600 + 61)) << "-25:01:01";
    }
    void formats()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(NativePlayerViewModel::_fmtOffset(seconds), text);
    }

    void programmeSpans_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("span");
        QTest::newRow("local times") << "2026-03-01 09:05:00"
                                     << "2026-03-01 10:30:00"
                                     << "09:05 – 10:30";
        QTest::newRow("unparsable start: raw texts") << "утро"
                                                     << "2026-03-01 10:30:00"
                                                     << "утро – 2026-03-01 10:30:00";
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << " – ";
    }
    void programmeSpans()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, span);
        QCOMPARE(NativePlayerViewModel::programSpan(start, stop), span);
    }

    // A time-shift channel opened from the TV channels screen: live playback, rewinds, pause and
    // resume, a past programme from the guide, the guide refresh, full screen and the Escape order.
    void liveChannelWithTimeShift()
    {
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QCOMPARE(h.app->router()->location(), QStringLiteral("/k"));
        QCOMPARE(vm->hostIdentity(), QStringLiteral("tv_101"));
        QVERIFY(vm->timeshift());
        QVERIFY2(h.playing(), "the live channel does not play");
        QCOMPARE(h.utcOf(vm->currentUrl()), qint64(-1));
        QVERIFY(vm->currentUrl().endsWith(u"/video.m3u8"));
        QCOMPARE(vm->_statusText(), QStringLiteral("Онлайн"));
        // The guide came (secondary guide of "ch101") and opened the strip; the title names the
        // programme on air.
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen() && !vm->programsValue().isEmpty(), kTimeout);
        QVERIFY(vm->title().startsWith(u"Первый демо — "));
        QVERIFY(log.count(QStringLiteral("NativePlayer: bootstrap cat=1 ch=101 tvg=ch101 urlLen=")) == 1);
        // The tokens never reach the log.
        for (const QString &line : log.lines())
            if (line.contains(u"NativePlayer: load"))
                QVERIFY2(!line.contains(kPremiumKey) && !line.contains(u"tvprem7k2x9q") && line.contains(u"/***/***/"),
                    qPrintable(line));

        // Forward at the live edge changes nothing.
        const QString live = vm->currentUrl();
        h.press(Qt::Key_Right);
        QCOMPARE(vm->offset(), 0);
        QCOMPARE(vm->currentUrl(), live);

        // Three rewinds: 60 s back. The sign says the step, clear of the buttons and the status.
        h.press(Qt::Key_Left);
        QCOMPARE(vm->jumpSign(), QStringLiteral("back"));
        QVERIFY(h.named(QStringLiteral("jumpSign"))->isVisible());
        QCOMPARE(h.textOf(QStringLiteral("jumpStep")), QStringLiteral("20"));
        h.screenshot(QStringLiteral("tvplayer_jump_sign.png"));
        QVERIFY(h.named(QStringLiteral("statusLine"))->isVisible());
        QVERIFY(!sceneRect(h.named(QStringLiteral("jumpSign")))
                     .intersects(sceneRect(h.named(QStringLiteral("statusLine")))));
        QVERIFY(!sceneRect(h.named(QStringLiteral("jumpSign")))
                     .intersects(sceneRect(h.named(QStringLiteral("centreRow")))));
        h.press(Qt::Key_J);
        h.press(Qt::Key_Left);
        const qint64 expected = nowSeconds() - 60;
        QCOMPARE(vm->offset(), -60);
        QCOMPARE(vm->_statusText(), QStringLiteral("-01:00"));
        QCOMPARE(h.named(QStringLiteral("statusText"))->property("text").toString(), QStringLiteral("-01:00"));
        QVERIFY2(vm->currentUrl().contains(u"video.m3u8?utc="), qPrintable(vm->currentUrl()));
        QVERIFY(qAbs(h.utcOf(vm->currentUrl()) - expected) <= 2);
        QTRY_VERIFY_WITH_TIMEOUT(h.streamRequested(h.utcOf(vm->currentUrl())), kTimeout);
        QTRY_COMPARE(vm->jumpSign(), QString());
        // A double tap on the left of the picture: 10 s back, and the sign says 10.
        QVERIFY(vm->controlsVisible());
        QTest::mouseDClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        QCOMPARE(vm->offset(), -70);
        QCOMPARE(vm->jumpSign(), QStringLiteral("back"));
        QCOMPARE(h.textOf(QStringLiteral("jumpStep")), QStringLiteral("10"));
        QTRY_COMPARE(vm->jumpSign(), QString());
        QVERIFY2(h.playing(), "the time-shifted stream does not play");
        h.screenshot(QStringLiteral("tvplayer_controls.png"));
        // Forward by 20: the same sign, turning the other way.
        h.press(Qt::Key_Right);
        QCOMPARE(vm->offset(), -50);
        QCOMPARE(vm->jumpSign(), QStringLiteral("forward"));
        QCOMPARE(h.textOf(QStringLiteral("jumpStep")), QStringLiteral("20"));
        h.screenshot(QStringLiteral("tvplayer_jump_sign_forward.png"));
        // Live again by its key.
        h.press(Qt::Key_K);
        QCOMPARE(vm->offset(), 0);
        QCOMPARE(vm->currentUrl(), live);

        // Pause for a while, then resume: the page's video stands still meanwhile (the desktop is
        // told so once it does), and the stream goes on from the paused moment.
        QTRY_VERIFY_WITH_TIMEOUT(!h.pageShows(QStringLiteral("utc=")), kTimeout);
        QVERIFY2(h.playing(), "the live channel does not play again");
        QTRY_COMPARE(h.mprisStatus(), MediaSession::Status::Playing);
        h.press(Qt::Key_Space);
        const qint64 pausedAt = nowSeconds();
        QVERIFY(vm->paused());
        QVERIFY(vm->_statusText().startsWith(u"Пауза: "));
        QCOMPARE(vm->currentUrl(), live);
        QTRY_VERIFY_WITH_TIMEOUT(vm->pagePaused(), kTimeout);
        QVERIFY(h.videoPaused());
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Paused);
        const double stoppedAt = h.videoTime();
        QTest::qWait(3200);
        QCOMPARE(h.videoTime(), stoppedAt);
        QVERIFY(h.videoPaused());
        QCOMPARE(vm->signalState(), QStringLiteral("ok"));
        const qint64 resumedAt = nowSeconds();
        h.press(Qt::Key_Space);
        QVERIFY(!vm->paused());
        QVERIFY2(vm->offset() <= -3 && vm->offset() >= -5, qPrintable(QString::number(vm->offset())));
        QVERIFY(qAbs(h.utcOf(vm->currentUrl()) - (resumedAt + vm->offset())) <= 2);
        QVERIFY(qAbs(h.utcOf(vm->currentUrl()) - pausedAt) <= 2);
        QTRY_VERIFY_WITH_TIMEOUT(h.streamRequested(h.utcOf(vm->currentUrl())), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("utc=%1").arg(h.utcOf(vm->currentUrl()))), kTimeout);
        QVERIFY2(h.playing(), "the stream does not play on from the paused moment");
        QVERIFY(!h.videoPaused());
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Playing);
        // With the guide open the vertical arrows move in it (a frame on the programme reached);
        // K goes live.
        QVERIFY(vm->guideOpen());
        const int watched = vm->_selectedProgramIndex();
        QCOMPARE(vm->guideKeyIndex(), -1);
        h.press(Qt::Key_Down);
        QCOMPARE(vm->guideKeyIndex(), watched + 1);
        QTRY_VERIFY([&] {
            for (QQuickItem *r : findAllNamed(h.named(QStringLiteral("epgList")), QStringLiteral("epgRow")))
                if (findNamed(r, QStringLiteral("epgKeyFrame"))->isVisible())
                    return r->property("index").toInt() == watched + 1;
            return false;
        }());
        QVERIFY(vm->currentUrl() != live);
        h.press(Qt::Key_K);
        QCOMPARE(vm->currentUrl(), live);

        // A past programme chosen in the guide plays from its start.
        QTRY_VERIFY(h.named(QStringLiteral("epgList")));
        const int selected = vm->_selectedProgramIndex();
        QVERIFY(selected >= 1);
        QQuickItem *rowItem = h.guideRow(selected - 1);
        QVERIFY(rowItem);
        const TvProgram past = vm->programsValue().at(selected - 1).value<TvProgram>();
        QVERIFY(!past.jumpto.isEmpty());
        h.click(rowItem);
        QTRY_COMPARE(vm->jumpto(), past.jumpto.trimmed());
        const qint64 start = past.start().toSecsSinceEpoch();
        QCOMPARE(h.utcOf(vm->currentUrl()), start);
        QVERIFY(qAbs(vm->offset() - (start - nowSeconds())) <= 2);
        QCOMPARE(vm->_selectedProgramIndex(), selected - 1);
        QTRY_VERIFY_WITH_TIMEOUT(h.streamRequested(start), kTimeout);
        QVERIFY2(h.playing(), "the past programme does not play");
        QVERIFY(vm->title().endsWith(past.title));
        h.screenshot(QStringLiteral("tvplayer_guide.png"));

        // The 20-second refresh keeps what is watched, and the guide as the user left it: closed
        // by its header, it stays closed.
        h.click(h.named(QStringLiteral("epgHeader")));
        QVERIFY(!vm->guideOpen());
        const QString shifted = vm->currentUrl();
        const auto refreshed = [&] {
            const int epgLines = log.count(QStringLiteral("NativePlayer: EPG past="));
            vm->refreshNow();
            return QTest::qWaitFor(
                [&] { return log.count(QStringLiteral("NativePlayer: EPG past=")) > epgLines; }, kTimeout);
        };
        QVERIFY(refreshed());
        QVERIFY(!vm->guideOpen());
        QCOMPARE(vm->_selectedProgramIndex(), selected - 1);
        QCOMPARE(vm->jumpto(), past.jumpto.trimmed());
        QCOMPARE(vm->currentUrl(), shifted);
        // Opened by its tab, it stays open; the controls and their veil go after their while all
        // the same, and the refresh brings neither back.
        h.click(h.named(QStringLiteral("epgTab")));
        QVERIFY(vm->guideOpen());
        QVERIFY(h.named(QStringLiteral("controlLayer"))->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->controlsVisible(), NativePlayerViewModel::kHideMs + kTimeout);
        QVERIFY(!h.named(QStringLiteral("controlLayer"))->isVisible());
        QVERIFY(vm->guideOpen());
        QVERIFY(h.named(QStringLiteral("epgList"))->isVisible());
        QVERIFY(refreshed());
        QVERIFY(vm->guideOpen());
        QVERIFY(!vm->controlsVisible());
        h.screenshot(QStringLiteral("tvplayer_guide_without_veil.png"));
        // A tap on the picture brings the controls back.
        QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        QTRY_VERIFY(vm->controlsVisible());

        // The programme on air, chosen in the guide, is watched live.
        QVERIFY(vm->shownChannel()->current.has_value());
        const int onAir = vm->_futureStartIndex() - 1;
        QCOMPARE(vm->programsValue().at(onAir).value<TvProgram>(), *vm->shownChannel()->current);
        QQuickItem *onAirRow = h.guideRow(onAir);
        QVERIFY(onAirRow);
        h.click(onAirRow);
        QTRY_COMPARE(vm->currentUrl(), live);
        QCOMPARE(vm->offset(), 0);
        QCOMPARE(vm->jumpto(), QString());
        QCOMPARE(vm->_statusText(), QStringLiteral("Онлайн"));
        QTRY_COMPARE(h.textOf(QStringLiteral("statusText")), QStringLiteral("Онлайн"));
        QVERIFY(!vm->statusAway());
        QVERIFY2(h.playing(), "the programme on air does not play live");

        // Full screen by F11, with the exit hint; Escape leaves full screen, not the screen.
        h.press(Qt::Key_F11);
        QTRY_VERIFY(h.window()->visibility() == QWindow::FullScreen);
        QVERIFY(vm->osFullscreen());
        QVERIFY(vm->exitHintVisible());
        QTRY_VERIFY(h.named(QStringLiteral("exitFullscreenButton"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("controlLayer"))->isVisible());
        QTest::qWait(300);
        h.screenshot(QStringLiteral("tvplayer_fullscreen.png"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm->exitHintVisible(), 5000);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(h.window()->visibility() != QWindow::FullScreen);
        QVERIFY(!vm->osFullscreen());
        QCOMPARE(h.app->router()->location(), QStringLiteral("/k"));

        // Escape with everything open: the guide, then the channel strip, then the controls,
        // then the screen.
        QVERIFY(vm->guideOpen());
        vm->_setChannelStripExpanded(true);
        QVERIFY(vm->controlsVisible());
        h.press(Qt::Key_Escape);
        QVERIFY(!vm->guideOpen());
        QVERIFY(vm->channelStripExpanded());
        h.press(Qt::Key_Escape);
        QVERIFY(!vm->channelStripExpanded());
        QVERIFY(vm->controlsVisible());
        h.press(Qt::Key_Escape);
        QVERIFY(!vm->controlsVisible());
        QCOMPARE(h.app->router()->location(), QStringLiteral("/k"));
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/j"));
    }

    // The next channel by its button plays; a channel without time shift ignores rewinds and pause.
    // The sound kept from before is the stream's; M mutes and unmutes the stream page's video,
    // also across a switch of channel; the arrows stay the TV player's. F1 and "?" show the TV
    // player's keys; Escape closes that list and nothing else (the guide stays open).
    void soundAndTheKeysList()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.preferences()->setPlayerVolume(40);
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QTRY_COMPARE_WITH_TIMEOUT(vm->channelCount(), 5, kTimeout);
        QVERIFY(h.playing());
        QTRY_COMPARE(h.sound(), QStringLiteral("0.40"));
        QQuickItem *indicator = h.named(QStringLiteral("volumeIndicator"));
        QVERIFY(indicator && !indicator->isVisible());

        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("0.40 muted"));
        QTRY_VERIFY(indicator->isVisible());
        QCOMPARE(h.textOf(QStringLiteral("volumeText")), QStringLiteral("Без звука"));
        QVERIFY(h.preferences()->playerMuted());
        h.screenshot(QStringLiteral("tvplayer_muted.png"));
        // The next channel's page starts muted as well.
        vm->_nextChannel();
        QTRY_COMPARE(vm->hostIdentity(), QStringLiteral("tv_102"));
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("/play/102/")), kTimeout);
        QVERIFY(h.playing());
        QCOMPARE(h.sound(), QStringLiteral("0.40 muted"));
        h.press(Qt::Key_M);
        QTRY_COMPARE(h.sound(), QStringLiteral("0.40"));
        // Up is the TV player's (the controls), not the volume's.
        h.press(Qt::Key_Up);
        QCOMPARE(vm->player()->volumePercent(), 40);
        QCOMPARE(h.sound(), QStringLiteral("0.40"));

        // The keys' list, over the guide.
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen(), kTimeout);
        QQuickItem *overlay = h.named(QStringLiteral("shortcutsOverlay"));
        QVERIFY(overlay && !overlay->isVisible());
        h.press(Qt::Key_F1);
        QTRY_VERIFY(overlay->isVisible());
        const QStringList actions = h.visibleTexts(QStringLiteral("shortcutAction"));
        for (const char *action : {"Пауза и продолжение", "В прямой эфир", "Предыдущий канал", "Следующий канал",
                 "Вернуться к прошлому каналу", "Выключить и включить звук", "Во весь экран и обратно"})
            QVERIFY2(actions.contains(QString::fromUtf8(action)), action);
        QTRY_COMPARE(overlay->opacity(), 1.0);
        h.screenshot(QStringLiteral("tvplayer_shortcuts.png"));
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(vm->guideOpen());
        QVERIFY(h.player());
        h.press(Qt::Key_Question);
        QTRY_VERIFY(overlay->isVisible());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(vm->guideOpen());
        // Escape is the player's again: it closes the guide.
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!vm->guideOpen());
    }

    void switchingAndNoTimeShift()
    {
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QTRY_COMPARE_WITH_TIMEOUT(vm->channelCount(), 5, kTimeout);
        QVERIFY(h.playing());
        QPointer<QQuickItem> first = h.hostItem();
        vm->_showControls();
        QTRY_VERIFY(h.named(QStringLiteral("nextChannelButton"))->isVisible());
        h.click(h.named(QStringLiteral("nextChannelButton")));
        QTRY_COMPARE(vm->hostIdentity(), QStringLiteral("tv_102"));
        QCOMPARE(vm->cursor(), 1);
        QVERIFY(vm->currentUrl().contains(u"/play/102/"));
        // The same host carries the new channel (a fresh engine view per switch would leave a
        // renderer process behind each time).
        QCOMPARE(h.hostItem(), first.data());
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("/play/102/")), kTimeout);
        QVERIFY2(h.playing(), "the next channel does not play");
        QVERIFY(vm->title().startsWith(u"Демо 24"));

        // "Демо 24" has no time shift.
        QVERIFY(!vm->timeshift());
        const QString live = vm->currentUrl();
        h.press(Qt::Key_Left);
        QCOMPARE(log.count(QStringLiteral("NativePlayer: rewind ignored (canRewind=false)")), 1);
        QCOMPARE(vm->offset(), 0);
        QCOMPARE(vm->currentUrl(), live);
        // Paused from the desktop's player controls: the page's video stands still; played again,
        // it plays on from where it stood, at the same address.
        MediaSession *session = h.composition->mediaSession();
        session->requestPause();
        QVERIFY(vm->paused());
        QTRY_VERIFY_WITH_TIMEOUT(vm->pagePaused(), kTimeout);
        QVERIFY(h.videoPaused());
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Paused);
        const double stoppedAt = h.videoTime();
        const int load = h.host()->streamLoad();
        QTest::qWait(2000);
        QCOMPARE(h.videoTime(), stoppedAt);
        QCOMPARE(vm->signalState(), QStringLiteral("ok"));
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Paused);
        QElapsedTimer sinceResume;
        sinceResume.start();
        session->requestPlay();
        QVERIFY(!vm->paused());
        QCOMPARE(vm->offset(), 0);
        QCOMPARE(vm->currentUrl(), live);
        QTRY_VERIFY_WITH_TIMEOUT(h.videoTime() > stoppedAt + 0.5, kTimeout);
        // From where it stood: no further on than the time it has played since.
        QVERIFY2(h.videoTime() <= stoppedAt + double(sinceResume.elapsed()) / 1000.0 + 0.5,
            qPrintable(QStringLiteral("%1 after %2").arg(h.videoTime()).arg(stoppedAt)));
        QCOMPARE(h.host()->streamLoad(), load);
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Playing);
        vm->_showControls();
        QVERIFY(!h.named(QStringLiteral("statusLine"))->isVisible());

        // Choosing a card in the strip: back to the first channel.
        vm->_setChannelStripExpanded(true);
        QTRY_COMPARE(h.named(QStringLiteral("channelStrip"))->height(), 140.0);
        h.screenshot(QStringLiteral("tvplayer_channel_strip.png"));
        QQuickItem *card = nullptr;
        QTRY_VERIFY([&] {
            for (QQuickItem *c : findAllNamed(h.named(QStringLiteral("channelCards")), QStringLiteral("tvChannelCard")))
                if (c->property("name").toString() == u"Первый демо" && c->isVisible())
                    card = c;
            return card != nullptr;
        }());
        h.click(card);
        QTRY_COMPARE(vm->hostIdentity(), QStringLiteral("tv_101"));
        QVERIFY(!vm->channelStripExpanded());
        QCOMPARE(vm->cursor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("/play/101/")), kTimeout);
        QVERIFY2(h.playing(), "the chosen channel does not play");
    }

    // The controls beside the open guide: in a window 640 wide the centre row moves left of the
    // guide, so the next-channel button stays uncovered; in a wide one it stays in the middle.
    void layoutBesideTheGuide()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо"), {1280, 800}));
        NativePlayerViewModel *vm = h.vm();
        QTRY_COMPARE_WITH_TIMEOUT(vm->channelCount(), 5, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen() && !vm->programsValue().isEmpty(), kTimeout);
        QQuickItem *guide = h.named(QStringLiteral("epgSideStrip"));
        QQuickItem *row = h.named(QStringLiteral("centreRow"));
        const auto uncovered = [&] {
            for (const char *name : {"prevChannelButton", "playPauseButton", "nextChannelButton", "statusLine"}) {
                QQuickItem *item = h.named(QString::fromLatin1(name));
                if (!item->isVisible() || sceneRect(item).intersects(sceneRect(guide)))
                    return false;
            }
            return true;
        };
        for (const QSize size : {QSize(1280, 800), QSize(640, 480)}) {
            h.window()->resize(size);
            QTRY_COMPARE(h.player()->width(), qreal(size.width()));
            vm->_showControls();
            QTRY_COMPARE(guide->width(), 320.0);
            QTRY_VERIFY2(uncovered(), qPrintable(QStringLiteral("covered at %1 wide").arg(size.width())));
            if (size.width() == 1280)
                QCOMPARE(sceneRect(row).center().x(), 640.0);
            QVERIFY(sceneRect(row).left() >= 0);
            QTest::qWait(300);
            h.screenshot(QStringLiteral("tvplayer_guide_%1.png").arg(size.width()));
        }
        // With the guide closed the row is in the middle again.
        vm->_toggleGuide();
        QTRY_COMPARE(guide->width(), 40.0);
        QTRY_COMPARE(sceneRect(row).center().x(), 320.0);
    }

    // Channel keys: PageUp and PageDown switch to the next and the previous channel (as the media
    // keys do), Backspace goes back to the channel watched before (and, again, forth); in the open
    // channel strip the horizontal arrows move a frame over the cards and Enter switches to the one
    // reached; in the open guide the vertical arrows do the same over the programmes.
    void channelKeys()
    {
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QTRY_COMPARE_WITH_TIMEOUT(vm->channelCount(), 5, kTimeout);
        const QList<TvChannel> channels = vm->channelList();
        const auto identity = [&](int i) { return QStringLiteral("tv_%1").arg(channels.at(i).id); };
        QCOMPARE(vm->hostIdentity(), identity(0));
        QVERIFY2(h.playing(), "the live channel does not play");

        // The open guide: Up reaches the programme before the one on air, Enter plays it from its
        // start; Down and Enter on the one on air, live again.
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen() && !vm->programsValue().isEmpty(), kTimeout);
        QVERIFY(vm->timeshift());
        const QString live = vm->currentUrl();
        const int onAir = vm->_selectedProgramIndex();
        QVERIFY(onAir >= 1);
        h.press(Qt::Key_Up);
        QCOMPARE(vm->guideKeyIndex(), onAir - 1);
        QCOMPARE(vm->currentUrl(), live);
        h.press(Qt::Key_Return);
        const TvProgram before = vm->programsValue().at(onAir - 1).value<TvProgram>();
        QCOMPARE(vm->jumpto(), before.jumpto.trimmed());
        QCOMPARE(h.utcOf(vm->currentUrl()), before.start().toSecsSinceEpoch());
        QCOMPARE(vm->_selectedProgramIndex(), onAir - 1);
        h.press(Qt::Key_Down);
        QCOMPARE(vm->guideKeyIndex(), onAir);
        h.press(Qt::Key_Enter);
        QCOMPARE(vm->currentUrl(), live);
        QCOMPARE(vm->_statusText(), QStringLiteral("Онлайн"));
        // The live page, not the one it replaces, is the one that plays.
        QTRY_VERIFY_WITH_TIMEOUT(!h.pageShows(QStringLiteral("utc=")), kTimeout);
        QVERIFY2(h.playing(), "live again, the channel does not play");

        // Rewound while paused: the page of the new moment stays paused too; resumed, it plays.
        h.press(Qt::Key_Space);
        QTRY_VERIFY2_WITH_TIMEOUT(vm->pagePaused() && h.videoPaused(), qPrintable(h.videoState()), kTimeout);
        h.press(Qt::Key_Left);
        QVERIFY(vm->paused());
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("utc=%1").arg(h.utcOf(vm->currentUrl()))), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(
            vm->pagePaused() && h.videoTime() > 0 && h.videoPaused(), qPrintable(h.videoState()), kTimeout);
        QCOMPARE(h.mprisStatus(), MediaSession::Status::Paused);
        h.press(Qt::Key_Space);
        QVERIFY2(h.playing(), "resumed, the rewound channel does not play");
        h.press(Qt::Key_K);
        QCOMPARE(vm->currentUrl(), live);

        // A pause the page cannot take yet (its video not to be found) is asked again until it holds.
        QTRY_VERIFY_WITH_TIMEOUT(!h.pageShows(QStringLiteral("utc=")), kTimeout);
        QVERIFY2(h.playing(), "live again, the channel does not play");
        h.eval(QStringLiteral("document.getElementById('player').id = 'elsewhere'"));
        h.press(Qt::Key_Space);
        const QString again = QStringLiteral("NativePlayer: the page has not paused yet; asked again");
        QTRY_VERIFY_WITH_TIMEOUT(log.count(again) == 1, kTimeout);
        QVERIFY(!vm->pagePaused());
        h.eval(QStringLiteral("document.getElementById('elsewhere').id = 'player'"));
        QTRY_VERIFY2_WITH_TIMEOUT(vm->pagePaused() && h.videoPaused(), qPrintable(h.videoState()), kTimeout);
        QCOMPARE(log.count(again), 1);
        h.press(Qt::Key_Space);
        QVERIFY2(h.playing(), "played on, the live channel does not play");

        // No channel watched before this one: Backspace changes nothing.
        h.press(Qt::Key_Backspace);
        QCOMPARE(vm->previousChannelId(), std::nullopt);
        QCOMPARE(vm->cursor(), 0);

        h.press(Qt::Key_PageDown);
        QTRY_COMPARE(vm->hostIdentity(), identity(4));
        QCOMPARE(vm->cursor(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("/play/%1/").arg(channels.at(4).id)), kTimeout);
        QVERIFY2(h.playing(), "the channel PageDown switched to does not play");
        h.press(Qt::Key_PageUp);
        QTRY_COMPARE(vm->hostIdentity(), identity(0));
        h.press(Qt::Key_PageUp);
        QTRY_COMPARE(vm->hostIdentity(), identity(1));
        h.press(Qt::Key_PageUp);
        QTRY_COMPARE(vm->hostIdentity(), identity(2));
        // Back to the one watched before (not the list's neighbour on the other side), and forth.
        h.press(Qt::Key_Backspace);
        QTRY_COMPARE(vm->hostIdentity(), identity(1));
        QCOMPARE(vm->cursor(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("/play/%1/").arg(channels.at(1).id)), kTimeout);
        QVERIFY2(h.playing(), "the channel Backspace went back to does not play");
        h.press(Qt::Key_Backspace);
        QTRY_COMPARE(vm->hostIdentity(), identity(2));

        // The open strip: Right, Right, Left reach the card after the one playing; Enter plays it.
        h.click(h.named(QStringLiteral("channelBand")));
        QTRY_VERIFY(vm->channelStripExpanded());
        QCOMPARE(vm->stripKeyIndex(), -1);
        const int offset = vm->offset();
        h.press(Qt::Key_Right);
        h.press(Qt::Key_Right);
        h.press(Qt::Key_Left);
        QCOMPARE(vm->stripKeyIndex(), 3);
        QCOMPARE(vm->offset(), offset);
        QCOMPARE(vm->hostIdentity(), identity(2));
        QQuickItem *framed = nullptr;
        QTRY_VERIFY([&] {
            for (QQuickItem *c : findAllNamed(h.named(QStringLiteral("channelCards")), QStringLiteral("tvChannelCard")))
                if (findNamed(c, QStringLiteral("channelKeyFrame"))->isVisible())
                    framed = c;
            return framed && framed->property("name").toString() == channels.at(3).name;
        }());
        h.screenshot(QStringLiteral("tvplayer_strip_keys.png"));
        h.press(Qt::Key_Return);
        QTRY_COMPARE(vm->hostIdentity(), identity(3));
        QVERIFY(!vm->channelStripExpanded());
        QCOMPARE(vm->previousChannelId(), std::optional<qint64>(channels.at(2).id));
    }

    // One drag over a strip toggles it once, whichever way and wherever it starts (on the guide's
    // rows, on the channel cards), and the release that ends it is no click: the strips grow under
    // the pointer, which must not read as the pointer moving back.
    void oneDragTogglesOnce()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QTRY_COMPARE_WITH_TIMEOUT(vm->channelCount(), 5, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen() && !vm->programsValue().isEmpty(), kTimeout);
        QVERIFY(h.playing());
        const QString live = vm->currentUrl();
        // Every change of either strip's state, as it happens.
        int guideFlips = 0;
        int stripFlips = 0;
        bool guideOpen = vm->guideOpen();
        bool stripOpen = vm->channelStripExpanded();
        QObject::connect(vm, &NativePlayerViewModel::changed, vm, [&] {
            if (vm->guideOpen() != guideOpen) {
                guideOpen = vm->guideOpen();
                ++guideFlips;
            }
            if (vm->channelStripExpanded() != stripOpen) {
                stripOpen = vm->channelStripExpanded();
                ++stripFlips;
            }
        });
        const int w = h.window()->width();
        const int bottom = h.window()->height();
        // Whatever a click or a double click after the release would do has had its time.
        const auto settled = [] { QTest::qWait(2 * qApp->styleHints()->mouseDoubleClickInterval()); };

        // Rightwards from the open guide's rows: closed, once; no programme chosen.
        const int middle = (bottom - 48) / 2;
        h.drag({w - 200, middle}, {w - 80, middle});
        settled();
        QCOMPARE(guideFlips, 1);
        QVERIFY(!vm->guideOpen());
        // Leftwards from the closed tab: open, once.
        h.drag({w - 20, middle}, {w - 140, middle});
        settled();
        QCOMPARE(guideFlips, 2);
        QVERIFY(vm->guideOpen());
        QCOMPARE(vm->currentUrl(), live);
        QCOMPARE(vm->jumpto(), QString());

        // Upwards from the closed channel band: open, once.
        h.drag({300, bottom - 24}, {300, bottom - 144});
        settled();
        QCOMPARE(stripFlips, 1);
        QVERIFY(vm->channelStripExpanded());
        QTRY_COMPARE(h.named(QStringLiteral("channelStrip"))->height(), 140.0);
        // Downwards from a card of the open strip: closed, once; no channel chosen.
        h.drag({100, bottom - 100}, {100, bottom - 4});
        settled();
        QCOMPARE(stripFlips, 2);
        QVERIFY(!vm->channelStripExpanded());
        QCOMPARE(vm->cursor(), 0);
        QCOMPARE(vm->currentUrl(), live);
        // A tap on the band still toggles it.
        h.click(h.named(QStringLiteral("channelBand")));
        QTRY_VERIFY(vm->channelStripExpanded());
        QCOMPARE(stripFlips, 3);
    }

    // The guide's list stays where the user scrolled it when a refresh (or the end of a page's load)
    // brings the same programmes; back from full screen it shows the programme watched again.
    void guideKeepsItsScroll()
    {
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QTRY_VERIFY_WITH_TIMEOUT(vm->guideOpen() && !vm->programsValue().isEmpty(), kTimeout);
        QVERIFY(h.playing());
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = h.named(QStringLiteral("epgList"))) && list->isVisible());
        const auto y = [&] { return list->property("contentY").toReal(); };
        const auto most = [&] { return std::max<qreal>(0, list->property("contentHeight").toReal() - list->height()); };
        const auto target = [&] { return std::clamp<qreal>(vm->_selectedProgramIndex() * 72.0 - 72.0, 0, most()); };
        QVERIFY(vm->_selectedProgramIndex() >= 2);
        QTRY_COMPARE(y(), target());
        // Scrolled away by the user: a row further on, or back when the list ends there.
        const qreal away = target() + 72 <= most() ? target() + 72 : target() - 72;
        QVERIFY(away > 0);
        list->setProperty("contentY", away);
        QCOMPARE(y(), away);
        // The rows on show now: the same items stay (a list given anew would be built anew, and a
        // scroll under way would stop).
        const auto rows = [&] {
            QList<QQuickItem *> out;
            for (QQuickItem *r : findAllNamed(list, QStringLiteral("epgRow")))
                if (r->isVisible())
                    out.append(r);
            return out;
        };
        QList<QPointer<QQuickItem>> before;
        for (QQuickItem *r : rows())
            before.append(r);
        QVERIFY(!before.isEmpty());
        const int epgLines = log.count(QStringLiteral("NativePlayer: EPG past="));
        vm->refreshNow();
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("NativePlayer: EPG past=")) > epgLines, kTimeout);
        QTest::qWait(200);
        QCOMPARE(y(), away);
        for (const QPointer<QQuickItem> &r : std::as_const(before))
            QVERIFY(r && rows().contains(r.data()));
        // Rewinding loads another page: the guide holds still while it loads, then is given anew.
        const int selected = vm->_selectedProgramIndex();
        h.press(Qt::Key_Left);
        QVERIFY(vm->offset() < 0);
        QTRY_VERIFY_WITH_TIMEOUT(h.pageShows(QStringLiteral("utc=")), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!h.player()->property("settling").toBool(), kTimeout);
        QTest::qWait(200);
        if (vm->_selectedProgramIndex() == selected) {
            QCOMPARE(y(), away);
            for (const QPointer<QQuickItem> &r : std::as_const(before))
                QVERIFY(r && rows().contains(r.data()));
        }

        // Full screen and back: the programme watched is the second row again.
        h.press(Qt::Key_F11);
        QTRY_VERIFY(h.window()->visibility() == QWindow::FullScreen);
        QTRY_VERIFY(!list->isVisible());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(h.window()->visibility() != QWindow::FullScreen);
        QTRY_VERIFY(list->isVisible());
        QTRY_COMPARE(y(), target());
        QVERIFY(y() > 0);
    }

    // The stand-in's stream of the channel playing goes wrong (every request of it answered with an
    // error, or held unanswered): the player says so and tries again, backing off; once the stream
    // is back it plays again by itself and the status is live again. "Go live" loads it again.
    void lostSignalRecovers_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("stream answers 503") << false;
        QTest::newRow("stream stalls unanswered") << true;
    }
    void lostSignalRecovers()
    {
        QFETCH(bool, held);
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        NativePlayerViewModel *vm = h.vm();
        QVERIFY2(h.playing(), "the live channel does not play");
        QCOMPARE(vm->_statusText(), QStringLiteral("Онлайн"));
        QCOMPARE(vm->signalState(), QStringLiteral("ok"));
        const QString live = vm->currentUrl();
        const int firstLoad = h.host()->streamLoad();

        demo::FaultRule rule;
        rule.pathPrefix = "/play/101/";
        if (held)
            rule.gate = "streamBack";
        else
            rule.status = 503;
        h.demo.service->addFault(rule);

        // Noticed, said, and retried with growing waits, the picture being gone.
        const QStringList troubled {QStringLiteral("Нет сигнала"), QStringLiteral("Переподключение…")};
        QTRY_VERIFY_WITH_TIMEOUT(troubled.contains(vm->_statusText()), kPlayTimeout);
        QVERIFY(vm->statusAway());
        // The spinner while it reconnects.
        QQuickItem *spinner = h.named(QStringLiteral("tvSpinner"));
        QVERIFY(spinner);
        QTRY_VERIFY(spinner->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(h.host()->streamLoad() >= firstLoad + 2, kPlayTimeout);
        QVERIFY(vm->retryDelayMs() >= 2 * NativePlayerViewModel::kRetryFirstMs);
        QVERIFY(log.count(QStringLiteral("NativePlayer: no signal (")) >= 2);
        QCOMPARE(vm->currentUrl(), live);
        // Whatever the controls do, the state stays in sight: the status line over the controls,
        // the notice without them.
        vm->_showControls();
        QTRY_VERIFY(h.named(QStringLiteral("statusLine"))->isVisible());
        QVERIFY(troubled.contains(h.named(QStringLiteral("statusText"))->property("text").toString()));
        QTRY_COMPARE_WITH_TIMEOUT(vm->_statusText(), QStringLiteral("Нет сигнала"), kPlayTimeout);
        h.screenshot(
            held ? QStringLiteral("tvplayer_stalled_controls.png") : QStringLiteral("tvplayer_no_signal_controls.png"));
        vm->_hideControls();
        QTRY_VERIFY(h.named(QStringLiteral("signalNotice"))->isVisible());
        if (!held)
            h.screenshot(QStringLiteral("tvplayer_no_signal.png"));

        // The attempts do not bring it back: the player says so, and goes on trying.
        QTRY_VERIFY_WITH_TIMEOUT(vm->streamFailed(), kPlayTimeout);
        QCOMPARE(vm->failureText(), QString::fromUtf8(NativePlayerViewModel::kLostForGood));
        QTRY_VERIFY(h.named(QStringLiteral("streamFailedPanel"))->isVisible());
        QVERIFY(!spinner->isVisible());

        // "Go live" at the live address loads the stream once more, at once (Arrow Down, with the
        // guide closed: open, the arrows move in it).
        if (vm->guideOpen())
            vm->_toggleGuide();
        const int beforeGoLive = h.host()->streamLoad();
        h.press(Qt::Key_Down);
        QCOMPARE(h.host()->streamLoad(), beforeGoLive + 1);
        QCOMPARE(vm->_statusText(), QStringLiteral("Переподключение…"));
        QVERIFY(!vm->streamFailed());

        // The stream comes back: the player plays again without being asked, live.
        if (held)
            h.demo.service->openGate("streamBack");
        h.demo.service->clearFaults();
        QVERIFY2(h.playing(), "the stream does not play again once it is back");
        QTRY_COMPARE_WITH_TIMEOUT(vm->_statusText(), QStringLiteral("Онлайн"), kPlayTimeout);
        QCOMPARE(vm->signalState(), QStringLiteral("ok"));
        QVERIFY(!vm->statusAway());
        QVERIFY(!h.named(QStringLiteral("signalNotice"))->isVisible());
        QCOMPARE(vm->retryDelayMs(), NativePlayerViewModel::kRetryFirstMs);
        QCOMPARE(vm->currentUrl(), live);
        QVERIFY(!spinner->isVisible());
        QVERIFY(!h.named(QStringLiteral("streamFailedPanel"))->isVisible());
    }

    // Until the stream plays, a spinner over the player (its stream held back at the stand-in);
    // gone once the stream plays, and not back while it plays.
    void spinnerUntilTheStreamPlays_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1440, 810);
        QTest::newRow("narrow") << QSize(420, 720);
    }
    void spinnerUntilTheStreamPlays()
    {
        QFETCH(QSize, window);
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        demo::FaultRule rule;
        rule.pathPrefix = "/play/101/";
        rule.gate = "streamHeld";
        h.demo.service->addFault(rule);
        QVERIFY(h.openChannel(QStringLiteral("Первый демо"), window));
        NativePlayerViewModel *vm = h.vm();
        QQuickItem *spinner = h.named(QStringLiteral("tvSpinner"));
        QVERIFY(spinner);
        QTRY_VERIFY_WITH_TIMEOUT(h.demo.service->heldAt("streamHeld") >= 1, kPlayTimeout);
        QTRY_VERIFY(spinner->isVisible());
        QVERIFY(vm->waiting());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(spinner);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Загрузка"));
        // With the controls, above the centre buttons; without them, in the middle.
        QQuickItem *playPause = h.named(QStringLiteral("playPauseButton"));
        vm->_showControls();
        QTRY_VERIFY(playPause->isVisible());
        const QRectF button = playPause->mapRectToScene(QRectF(0, 0, playPause->width(), playPause->height()));
        QTRY_VERIFY(spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height())).bottom() < button.top());
        QTest::qWait(300);
        h.screenshot(
            QStringLiteral("tvplayer_spinner_controls_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
        vm->_hideControls();
        const auto middle = [&] {
            const QPointF c = spinner->mapToScene(QPointF(spinner->width() / 2, spinner->height() / 2));
            return qAbs(c.x() - h.player()->width() / 2) <= 1
                && (h.named(QStringLiteral("signalNotice"))->isVisible()
                    || qAbs(c.y() - h.player()->height() / 2) <= 1);
        };
        QTRY_VERIFY(!h.named(QStringLiteral("controlLayer"))->isVisible() && middle());
        QTest::qWait(300);
        h.screenshot(QStringLiteral("tvplayer_spinner_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));

        h.demo.service->openGate("streamHeld");
        h.demo.service->clearFaults();
        QVERIFY2(h.playing(), "the channel does not play once its stream comes");
        QTRY_VERIFY(!spinner->isVisible());
        QVERIFY(!vm->waiting());
        // Not over the playing stream: two seconds of it played without a spinner.
        bool shown = false;
        const double from = h.videoTime();
        QVERIFY(QTest::qWaitFor(
            [&] {
                shown = shown || spinner->isVisible();
                return h.videoTime() > from + 2;
            },
            kTimeout));
        QVERIFY(!shown);
    }

    // A channel whose stream fails from the start (its address answered with an error, or refused):
    // after its attempts the player says what happened over the video with "Повторить" (Enter
    // presses it), and goes on trying meanwhile; "Повторить" once the stream is back plays it.
    void aFailedStreamOffersRetry_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QSize>("window");
        QTest::newRow("stream answers 503") << false << QSize(1440, 810);
        QTest::newRow("stream refused") << true << QSize(420, 720);
    }
    void aFailedStreamOffersRetry()
    {
        QFETCH(bool, refused);
        QFETCH(QSize, window);
        LogCapture log;
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        demo::FaultRule rule;
        rule.pathPrefix = "/play/101/";
        QTcpServer closed;
        if (refused) {
            // Sent on to a port where nothing listens.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            rule.redirectTo = "https://127.0.0.1:" + std::to_string(closed.serverPort()) + "/play/101/video.m3u8";
            closed.close();
        } else {
            rule.status = 503;
        }
        h.demo.service->addFault(rule);
        QVERIFY(h.openChannel(QStringLiteral("Первый демо"), window));
        QQuickWindow *w = h.app->window();
        NativePlayerViewModel *vm = h.vm();
        QQuickItem *spinner = h.named(QStringLiteral("tvSpinner"));
        QVERIFY(spinner);

        QQuickItem *panel = h.named(QStringLiteral("streamFailedPanel"));
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(vm->streamFailed() && panel->isVisible(), kPlayTimeout);
        QCOMPARE(log.count(QStringLiteral("NativePlayer: the stream failed %1 times in a row")
                               .arg(NativePlayerViewModel::kLossesBeforeFailure)),
            1);
        QCOMPARE(findNamed(panel, QStringLiteral("pageCrashedTitle"))->property("text").toString(),
            QStringLiteral("Не удалось показать канал"));
        QCOMPARE(findNamed(panel, QStringLiteral("pageCrashedText"))->property("text").toString(),
            QString::fromUtf8(NativePlayerViewModel::kNeverStarted));
        QQuickItem *retry = findNamed(panel, QStringLiteral("pageReloadButton"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->property("label").toString(), QStringLiteral("Повторить"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Повторить"));
        const QPointF centre = retry->mapToScene(QPointF(retry->width() / 2, 0));
        QVERIFY(qAbs(centre.x() - h.player()->width() / 2) <= 1);
        QTRY_COMPARE(w->activeFocusItem(), retry);
        // No spinner over what it says; back stays in reach.
        QVERIFY(!spinner->isVisible());
        QVERIFY(h.named(QStringLiteral("tvBackButton"))->isVisible());
        QTest::qWait(300);
        h.screenshot(QStringLiteral("tvplayer_stream_failed_%1.png").arg(refused ? u"refused" : u"503"));

        // The attempts go on by themselves meanwhile.
        const int shown = h.host()->streamLoad();
        QTRY_VERIFY_WITH_TIMEOUT(h.host()->streamLoad() > shown, kPlayTimeout);
        QVERIFY(vm->streamFailed());

        // Still failing: Enter loads it again at once, with the spinner, then says so again.
        const int beforeRetry = h.host()->streamLoad();
        h.press(Qt::Key_Return);
        QCOMPARE(h.host()->streamLoad(), beforeRetry + 1);
        QVERIFY(!vm->streamFailed());
        QCOMPARE(vm->retryDelayMs(), NativePlayerViewModel::kRetryFirstMs);
        QTRY_VERIFY(!panel->isVisible() && spinner->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(vm->streamFailed() && panel->isVisible(), kPlayTimeout);

        // The stream is back: "Повторить" plays it.
        h.demo.service->clearFaults();
        h.click(retry);
        QVERIFY2(h.playing(), "the channel does not play after Повторить");
        QTRY_VERIFY(!panel->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(vm->_statusText(), QStringLiteral("Онлайн"), kPlayTimeout);
        QVERIFY(!spinner->isVisible());
        QCOMPARE(vm->signalState(), QStringLiteral("ok"));
        // The keys are the player's again.
        QTRY_COMPARE(w->activeFocusItem(), h.player());
    }

    // The keyboard on the TV channels screen: the first Tab lands on the first card (Shift+Tab from
    // it reaches search), Return on a card opens the player, and leaving the player with Escape
    // gives that card the keyboard back, its focus border shown.
    void theKeyboardComesBackToTheChannelCard()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        h.app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        QQuickItem *grid = nullptr;
        const auto card = [&grid](int index) {
            QVariant item;
            QMetaObject::invokeMethod(grid, "cardItem", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
            return item.value<QQuickItem *>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            (grid = h.named(QStringLiteral("channelGrid"))) && grid->isVisible() && card(1), kTimeout);
        QCOMPARE(w->activeFocusItem(), h.screen());
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        h.press(Qt::Key_Backtab);
        QTRY_COMPARE(w->activeFocusItem(), h.named(QStringLiteral("searchButton")));
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        h.press(Qt::Key_Right);
        QQuickItem *opened = card(1);
        QTRY_COMPARE(w->activeFocusItem(), opened);
        const QString name = opened->property("name").toString();
        h.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);
        QCOMPARE(h.vm()->title().left(name.size()), name);
        QVERIFY(w->activeFocusItem() != opened);

        // Escape closes what the player has open first (guide, strip, controls), then leaves it: each
        // press is given its answer before the next (under load, five quick presses fell short).
        for (int i = 0; i < 10 && h.player(); ++i) {
            h.press(Qt::Key_Escape);
            static_cast<void>(QTest::qWaitFor([&h] { return !h.player(); }, 1000));
        }
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/j"));
        QTRY_COMPARE(w->activeFocusItem(), opened);
        QCOMPARE(opened->property("name").toString(), name);
        QQuickItem *border = findNamed(opened, QStringLiteral("focusBorder"));
        QVERIFY(border);
        QTRY_COMPARE(
            border->property("border").value<QObject *>()->property("color").value<QColor>(), Theme::onSurface());
        h.screenshot(QStringLiteral("tv_focus_back_on_card.png"));
    }

    // The channel switched to in the player is the one watched last: back on the channels, its
    // card comes into view and has the keyboard the card that opened the player had. In the
    // smallest window, where the last channel of a category is below the first screenful.
    void theChannelSwitchedToIsTheOneShownOnReturn()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run({360, 480});
        QVERIFY(w);
        h.app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        TvChannelsViewModel *channels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((channels = h.vmOf<TvChannelsViewModel>(QStringLiteral("tvChannelsScreen")))
                && !channels->isLoading() && channels->channels()->count() > 0,
            kTimeout);
        channels->selectTab(2);
        QQuickItem *grid = h.named(QStringLiteral("channelGrid"));
        const auto card = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *c : findAllNamed(grid, QStringLiteral("tvChannelCard")))
                if (c->isVisible() && c->property("name").toString() == name)
                    return c;
            return nullptr;
        };
        const auto inView = [&](const QString &name) {
            QQuickItem *c = card(name);
            const QRectF r = c ? c->mapRectToItem(grid, QRectF(0, 0, c->width(), c->height())) : QRectF();
            return c && r.top() >= 0 && r.bottom() <= grid->height();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!channels->isLoading() && channels->selectedCategoryId() == 3
                && card(QStringLiteral("История")) && grid->isVisible(),
            kTimeout);
        QVERIFY(!inView(QStringLiteral("Ретро")));
        h.click(card(QStringLiteral("История")));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->channelCount(), 5, kTimeout);
        // Back from the first channel of the list is its last one. (In a window this small the
        // guide strip covers the channel buttons; switchingAndNoTimeShift presses them.)
        h.vm()->_prevChannel();
        QTRY_COMPARE(h.vm()->hostIdentity(), QStringLiteral("tv_115"));
        QCOMPARE(h.preferences()->lastTvCategoryId(), std::optional<qint64>(3));
        QCOMPARE(h.preferences()->lastTvChannelId(), std::optional<qint64>(115));

        for (int i = 0; i < 10 && h.player(); ++i) {
            h.press(Qt::Key_Escape);
            static_cast<void>(QTest::qWaitFor([&h] { return !h.player(); }, 1000));
        }
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/j"));
        QTRY_VERIFY(inView(QStringLiteral("Ретро")));
        QVERIFY(grid->property("contentY").toReal() > grid->property("originY").toReal());
        QTRY_COMPARE(w->activeFocusItem(), card(QStringLiteral("Ретро")));
        QCOMPARE(channels->selectedIndex(), 2);
        QQuickItem *border = findNamed(card(QStringLiteral("Ретро")), QStringLiteral("focusBorder"));
        QTRY_COMPARE(
            border->property("border").value<QObject *>()->property("color").value<QColor>(), Theme::onSurface());
        h.screenshot(QStringLiteral("tv_back_on_the_channel_switched_to.png"));
    }

    // Leaving the player ends the attempts: no stream request comes after it has gone.
    void leavingStopsRetrying()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openChannel(QStringLiteral("Первый демо")));
        QVERIFY2(h.playing(), "the live channel does not play");
        demo::FaultRule rule;
        rule.pathPrefix = "/play/101/";
        rule.status = 503;
        h.demo.service->addFault(rule);
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->_statusText(), QStringLiteral("Нет сигнала"), kPlayTimeout);
        h.press(Qt::Key_Escape);
        h.press(Qt::Key_Escape);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!h.player(), kTimeout);
        // The engine's own pending requests of the page may still land; then nothing more.
        QTest::qWait(1500);
        const auto streamRequests = [&h] {
            int n = 0;
            for (const auto &r : h.demo.service->requests())
                n += r.path.rfind("/play/101/", 0) == 0 ? 1 : 0;
            return n;
        };
        const int after = streamRequests();
        QTest::qWait(2 * NativePlayerViewModel::kRetryMaxMs / 3);
        QCOMPARE(streamRequests(), after);
    }

    // Opened with only an address: the stand-alone "ТВ" channel, time shift, no strips; the page's
    // "escape" leaves when it arrives encoded twice and is ignored encoded three times.
    void addressOnlyAndPageEscape()
    {
        TvPlayerApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appViewModel()->playerInfo() && h.app->appViewModel()->userDto(), kTimeout);
        QString server = h.app->appViewModel()->playerInfo()->servers.first().domain;
        if (!server.contains(u"://"))
            server = QStringLiteral("https://") + server;
        const QString address = server + QStringLiteral("/play/103/premiumdemo2024key/tvprem7k2x9q/video.m3u8");
        QVERIFY(h.app->router()->push(QStringLiteral("/k/") + encodeUriComponent(address)));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() && h.host(), kTimeout);
        NativePlayerViewModel *vm = h.vm();
        QCOMPARE(vm->title(), QStringLiteral("ТВ"));
        QCOMPARE(vm->channelCount(), 0);
        QVERIFY(!h.named(QStringLiteral("channelStrip"))->isVisible());
        QVERIFY(vm->programsValue().isEmpty());
        QVERIFY(h.playing());
        h.press(Qt::Key_Left);
        QCOMPARE(vm->offset(), -20);
        QVERIFY(qAbs(h.utcOf(vm->currentUrl()) - (nowSeconds() - 20)) <= 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            h.eval(QStringLiteral("!!(window.chrome && window.chrome.webview)")).toBool(), kTimeout);

        const QString object = QStringLiteral("JSON.stringify({zyn: 'escape'})");
        h.eval(QStringLiteral("window.chrome.webview.postMessage(JSON.stringify(JSON.stringify(%1)))").arg(object));
        QTest::qWait(500);
        QCOMPARE(h.app->router()->location().left(3), QStringLiteral("/k/"));
        h.eval(QStringLiteral("window.chrome.webview.postMessage(JSON.stringify(%1))").arg(object));
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/x"));
    }
};

int main(int argc, char **argv)
{
    // As the application does, before the engine: the stream page gets the application's hls.js.
    zyn::web::registerAppScheme();
    QtWebEngineQuick::initialize();
    // As the application itself: QTest reaches the application object as a QApplication.
    QApplication app(argc, argv);
    TestTvPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tv_player.moc"
