// The details screen in the real root view, against the stand-in service over HTTPS with a real
// database file: the tabs a title enables, the torrent switch of the settings and a magnet link
// with and without a torrent client, subscribing signed out, the rating dialog, a Cyrillic
// comment, a sequel opened while the first title still loads, a voice added to the playlist, and
// screenshots of every tab.
#include "app_fixture.h"

#include "data/db/app_database.h"
#include "data/dto/player_info.h"
#include "data/playback_positions.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "platform/save_dialog.h"
#include "state/app_view_model.h"
#include "ui/screens/details/details_view_model.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace zyn;

namespace {

constexpr int kTimeout = 15000;

// The save dialog answered by the test: every file goes into one folder under its suggested name.
class FolderSaveDialog : public SaveDialog
{
public:
    // Must name an existing folder before a download is started; DetailsApp sets it and creates
    // the directory.
    QString folder;
    // Counts the questions, so that a test can tell one download led to exactly one dialog.
    int asked = 0;
    // Nothing is awaited, so the answer is given without a turn of the event loop. With the folder
    // "/h/saved" and the suggestion "a.mp4" it is "/h/saved/a.mp4". It never answers with nullopt,
    // and the second argument is ignored.
    QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString) override
    {
        ++asked;
        co_return QDir(folder).filePath(suggestedFileName);
    }
};

// Built before the application that holds it, and gone after it.
struct DetailsEdges
{
    FolderSaveDialog saveDialog;
};

// The order of the bases matters: C++ builds them as listed and destroys them in reverse.
// DetailsEdges comes first so that the address of saveDialog given to AppFixture already belongs
// to a finished object, and still does while the fixture is taken down.
struct DetailsApp : DetailsEdges, AppFixture
{
    // `userKey`: stored before the start, as a returning user has it.
    explicit DetailsApp(const QString &userKey = {})
        : AppFixture({.userKey = userKey, .edges = {.saveDialog = &saveDialog}})
    {
        // Set in the body because home() belongs to the fixture, which is complete only by now. No
        // download can have started yet, as the root view is opened later by openTitle().
        saveDialog.folder = home().filePath(QStringLiteral("saved"));
        QDir().mkpath(saveDialog.folder);
    }

    // The root view with the title `id` opened from its card, as a partial record.
    QQuickWindow *openTitle(const QString &id, QSize size = {1280, 800})
    {
        QQuickWindow *w = run(size);
        if (!w)
            return nullptr;
        // Only the id is handed over, so whatever else the screen shows has to come from the load
        // that follows.
        app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        // Waits for the view model to exist, not for its load to end. Callers that need the data
        // call loaded() next; the sequel test uses the time in between. A null result means that
        // the window or the screen did not come up.
        if (!QTest::qWaitFor([this] { return vm() != nullptr; }, kTimeout))
            return nullptr;
        return w;
    }
    // Gives false after kTimeout instead of failing by itself, so callers wrap it in QVERIFY. The
    // view model is looked up at each poll, and a missing one counts as not loaded.
    bool loaded() const
    {
        return QTest::qWaitFor([this] { return vm() && !vm()->isLoading(); }, kTimeout);
    }

    // The details screen, and its view model.
    QQuickItem *detailsScreen() const { return named(QStringLiteral("detailsScreen")); }
    DetailsViewModel *vm() const { return vmOf<DetailsViewModel>(QStringLiteral("detailsScreen")); }
    // Takes the first match in catalogue order, so the same catalogue gives the same title on each
    // run. An empty string means no title fits the pick.
    QString titleWhere(const std::function<bool(const demo::Title &)> &pick) const
    {
        for (const demo::Title &t : demo.service->catalogue().titles)
            if (pick(t))
                return QString::number(t.id);
        return {};
    }
    [[nodiscard]] std::vector<demo::RecordedRequest> requests(
        const std::string &prefix, const std::string &method) const
    {
        std::vector<demo::RecordedRequest> out;
        // rfind with position 0 can match only at the start, which makes it a prefix test:
        // "/api-zyn/notif/" matches "/api-zyn/notif/5" but not "/x/api-zyn/notif/5". The method
        // must match exactly, so reading a rating is not taken for posting one.
        for (const auto &r : demo.requestsTo("service"))
            if (r.method == method && r.path.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
};

// The list of the selected links tab.
QQuickItem *urlsView(DetailsApp &h)
{
    // The body holds the selected tab's content in its "item" property. Null comes back while
    // there is no body or no content, which lets callers poll for it after choosing a tab.
    QQuickItem *body = h.named(QStringLiteral("tabBody"));
    return body ? body->property("item").value<QQuickItem *>() : nullptr;
}

// The first voice row of the "Видео" items, looked for through seasons and episodes.
QVariantMap firstVoice(const QVariantList &items)
{
    // Searches depth first: a series goes from season to "episodes", from episode to "voices",
    // while a film's voice rows can stand at the top. A voice row without the "voice" key is
    // passed over. The result is a copy of the row as it was at the call, so a changed state is
    // seen only by calling again.
    for (const QVariant &v : items) {
        const QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("kind")).toString() == u"voice" && row.contains(QStringLiteral("voice")))
            return row;
        // A row without one of these keys yields an empty list, and the search of it returns an
        // empty map; that is what ends the recursion.
        for (const char *nested : {"episodes", "voices"}) {
            const QVariantMap found = firstVoice(row.value(QString::fromLatin1(nested)).toList());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The rows on show of the selected links tab, top to bottom (each list keeps a hidden
// "Временно недоступно" row for when it is empty).
QList<QQuickItem *> shownRows(DetailsApp &h)
{
    QList<QQuickItem *> out;
    QQuickItem *view = urlsView(h);
    if (!view)
        return out;
    // Positions count only rows that are visible and enabled, so they shift as rows open. With
    // everything closed row 0 is the first season; once it is opened, row 1 is its first episode,
    // and once that is opened its voices start at row 2.
    for (QQuickItem *row : findAllNamed(view, QStringLiteral("movieUrlRow")))
        if (row->isVisible() && row->property("enabledFlag").toBool())
            out.append(row);
    return out;
}
// Null when there are not that many rows yet, so it can be polled. The index must not be negative,
// since only the upper bound is checked.
QQuickItem *shownRow(DetailsApp &h, int index = 0)
{
    const QList<QQuickItem *> rows = shownRows(h);
    return index < rows.size() ? rows.at(index) : nullptr;
}

// The playlist as the database holds it, each entry as "movieId|url|season|episode|voice" with
// "<null>" for an absent part.
QStringList playlistRows(DetailsApp &h)
{
    QStringList out;
    // Keeps a database NULL apart from an empty text: a missing voice ends the entry in "|<null>",
    // an empty one in a bare "|".
    const auto part = [](const QVariant &v) { return v.isNull() ? QStringLiteral("<null>") : v.toString(); };
    // Goes straight to the table, past the view models, so it proves what was stored and not
    // merely what is displayed. Ordering by id keeps the comparison with an expected list stable.
    for (const auto &row : h.database()->connection().query(
             QStringLiteral("SELECT movieId, url, season, episode, voice FROM PlaylistItem ORDER BY id")))
        out.append(QStringList {part(row.value(QStringLiteral("movieId"))), part(row.value(QStringLiteral("url"))),
            part(row.value(QStringLiteral("season"))), part(row.value(QStringLiteral("episode"))),
            part(row.value(QStringLiteral("voice")))}
                       .join(u'|'));
    return out;
}

// Whether `item` shows at full strength (a dialog's opening fade is over).
bool opaque(QQuickItem *item)
{
    // An item is drawn with its own opacity times that of its ancestors, so the whole chain is
    // multiplied. An item at 1 inside a dialog still at 0.5 gives 0.5 and is not yet opaque. Null
    // skips the loop and is turned down at the return.
    qreal opacity = 1;
    for (QQuickItem *i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return item && qFuzzyCompare(opacity, 1.0);
}

// Gives five entries in tab order, with a tab that is not there counted as disabled, so the result
// can be compared directly with the lists of the data rows.
QList<bool> tabsEnabled(DetailsApp &h)
{
    QList<bool> out;
    for (int i = 0; i < 5; ++i) {
        QQuickItem *tab = h.named(QStringLiteral("tab%1").arg(i));
        out.append(tab && tab->property("enabledFlag").toBool());
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as test functions and feeds each test from the slot of the same
// name ending in _data, once per row. The application is built anew in each test, but the
// clipboard and the accessibility switch belong to the process and outlast a single test.
class TestDetailsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The graphics API has to be chosen before the first QQuickWindow exists, hence here and not
    // in the fixture of a test. Software rendering needs no GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void tabsAreEnabledByTheirItems_data()
    {
        // Selects the condition used to search the catalogue in the test: 0 and 1 have their own
        // case, and any other value falls to the default. The entries of "enabled" stand for tab0
        // to tab4.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("enabled");
        const QList<bool> all {true, true, true, true, true};
        // A series with seasons and several voices, torrents and trailers.
        QTest::newRow("series") << 0 << all;
        // A film with one voice.
        QTest::newRow("film, one voice") << 1 << QList<bool> {true, true, true, true, true};
        // No player links (so no trailers) and no torrent list.
        QTest::newRow("no links") << 2 << QList<bool> {true, false, false, false, true};
    }

    void tabsAreEnabledByTheirItems()
    {
        QFETCH(int, kind);
        QFETCH(QList<bool>, enabled);
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([kind](const demo::Title &t) {
            switch (kind) {
            case 0:
                // Each condition guards a tab: the collapse id and the player links for the
                // videos, the torrent list for torrents, the trailers for theirs. If one were
                // dropped, a title with a disabled tab could be picked and the expected row would
                // no longer hold.
                return t.isSeries() && t.voices.size() >= 2 && !t.collapseId.empty() && !t.playerLinksMissing
                    && !t.torrentsMissing && !t.torrents.empty() && !t.trailers.empty();
            case 1:
                return !t.isSeries() && t.voices.size() == 1 && !t.collapseId.empty() && !t.playerLinksMissing
                    && !t.torrentsMissing && !t.torrents.empty() && !t.trailers.empty();
            default:
                // Both have to be missing in the same title, because the expected row has tabs 1,
                // 2 and 3 disabled together.
                return t.collapseId.empty() && t.torrentsMissing;
            }
        });
        QVERIFY2(!id.isEmpty(), "no such title in the catalogue");
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        // Polled, because the end of loading is a state of the view model and the tab items may
        // follow it a little later.
        QTRY_COMPARE(tabsEnabled(h), enabled);
        // The synopsis shows the full record's title in the top bar.
        const demo::Title *t = h.demo.service->catalogue().title(id.toInt());
        QCOMPARE(
            h.named(QStringLiteral("detailsTopBar"))->property("title").toString(), QString::fromStdString(t->title));
        // A disabled tab cannot be chosen.
        if (!enabled[1]) {
            // Reached only by the "no links" row, the one whose second entry is false.
            h.click(h.named(QStringLiteral("tab1")));
            QCOMPARE(h.detailsScreen()->property("selectedTab").toInt(), 0);
        }
        if (kind == 0) {
            // The torrent tab warns while the torrent client is not allowed, and lists all the same.
            h.click(h.named(QStringLiteral("tab2")));
            QTRY_VERIFY(h.named(QStringLiteral("torrentWarning"))->isVisible());
            // The signal is declared in QML and has no C++ member to point to, so the spy is given
            // its name as text. It has to be in place before the click or the emission would be
            // missed.
            QSignalSpy settings(h.detailsScreen(), SIGNAL(openSettings()));
            h.click(h.named(QStringLiteral("openSettingsButton")));
            QCOMPARE(settings.count(), 1);
        }
    }

    // The warning's way to the settings leads to a switch there, and the tab follows it as soon
    // as it is flipped, with no restart.
    void theSettingsSwitchAllowsTorrentsAtOnce()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) { return !t.torrentsMissing && !t.torrents.empty(); });
        QVERIFY(!id.isEmpty());
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(tabsEnabled(h).value(2));
        h.click(h.named(QStringLiteral("tab2")));
        QTRY_VERIFY(h.named(QStringLiteral("torrentWarning"))->isVisible());
        // Torrents are off in a fresh application. The test depends on that, as the click further
        // down must turn the switch on, not off.
        QVERIFY(!h.preferences()->torrentMainSwitchEnabled());

        h.click(h.named(QStringLiteral("openSettingsButton")));
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/s"));
        QQuickItem *torrents = nullptr;
        // The pointer is assigned inside the polled condition, since the switch comes into being
        // only with the settings screen. Polling a pointer fetched once beforehand would never see
        // it.
        QTRY_VERIFY((torrents = h.named(QStringLiteral("torrentsSwitch"))) && torrents->isVisible());
        QVERIFY(!torrents->property("checked").toBool());
        QQuickItem *scroller = h.named(QStringLiteral("profileScroller"));
        // Scrolls to the very end: content 1500 high in a view of 800 gives 700. Content shorter
        // than the view would give a negative offset, which the lower bound of 0 prevents.
        scroller->setProperty(
            "contentY", std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height()));
        // A click needs the switch inside the visible part of the scroller, so this waits until
        // its lower edge, measured in the scroller's coordinates, is no lower than the scroller's
        // own.
        QTRY_VERIFY(torrents->mapToItem(scroller, QPointF(0, torrents->height())).y() <= scroller->height());
        h.screenshot(QStringLiteral("settings_torrents_switch.png"));
        h.click(torrents);
        QTRY_VERIFY(torrents->property("checked").toBool());
        QVERIFY(h.preferences()->torrentMainSwitchEnabled());

        // Back on the same details screen: the warning has gone, the torrents stay.
        h.app->router()->pop();
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        // The chosen tab survived the trip to the settings, which shows that the details screen
        // was kept beneath and not opened afresh.
        QCOMPARE(h.detailsScreen()->property("selectedTab").toInt(), 2);
        QTRY_VERIFY(!h.named(QStringLiteral("torrentWarning"))->isVisible());
        QVERIFY(shownRow(h));
        // And back again when it is turned off.
        h.preferences()->setTorrentMainSwitchEnabled(false);
        QTRY_VERIFY(h.named(QStringLiteral("torrentWarning"))->isVisible());
    }

    void aMagnetLinkWithoutATorrentClientOffersToCopyIt_data()
    {
        QTest::addColumn<bool>("handlerMissing");
        QTest::newRow("torrent client installed") << false;
        QTest::newRow("no torrent client") << true;
    }
    void aMagnetLinkWithoutATorrentClientOffersToCopyIt()
    {
        QFETCH(bool, handlerMissing);
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.launcher.handlerMissing = handlerMissing;
        h.preferences()->setTorrentMainSwitchEnabled(true);
        const QString id = h.titleWhere([](const demo::Title &t) { return !t.torrentsMissing && !t.torrents.empty(); });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(tabsEnabled(h).value(2));
        h.click(h.named(QStringLiteral("tab2")));
        QVERIFY(!h.named(QStringLiteral("torrentWarning"))->isVisible());
        // The first item of the view model is taken to be the first row on show, which is the one
        // clicked below. The check for "magnet:" stops the test early if the link is of another
        // kind.
        const QString link = h.vm()->torrentItems().value(0).toMap().value(QStringLiteral("link")).toString();
        QVERIFY2(link.startsWith(u"magnet:"), qPrintable(link));
        // The clipboard is shared by the whole process and may hold the link from an earlier run.
        // A known text makes "nothing was copied" something that can be checked.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = shownRow(h)));
        h.click(row);
        // Holds for both data rows: the launcher notes the attempt even when it has no program for
        // the link. The offer to copy is therefore a response to a failed opening, not a
        // replacement for trying.
        QTRY_COMPARE(h.launcher.opened, QList<QUrl> {QUrl(link, QUrl::StrictMode)});
        if (!handlerMissing) {
            // Opened: nothing to say.
            QTest::qWait(300);
            QVERIFY(h.app->dialogs()->openDialogs().isEmpty());
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            return;
        }
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = h.named(QStringLiteral("confirmText"))) && text->isVisible());
        QCOMPARE(h.textOf(QStringLiteral("confirmTitle")), QStringLiteral("Нет программы для торрентов"));
        QQuickItem *copy = h.named(QStringLiteral("confirmButton"));
        QCOMPARE(copy->property("label").toString(), QStringLiteral("Скопировать ссылку"));
        QCOMPARE(h.named(QStringLiteral("cancelButton"))->property("label").toString(), QStringLiteral("Закрыть"));
        // The dialog counts as visible from the start of its fade, and a picture taken then would
        // show it half transparent.
        QTRY_VERIFY(opaque(text));
        h.screenshot(QStringLiteral("details_no_torrent_client.png"));
        h.click(copy);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), link);
        QTRY_VERIFY(h.named(QStringLiteral("snackbar")));
        QCOMPARE(
            h.named(QStringLiteral("snackbar"))->property("text").toString(), QStringLiteral("Ссылка скопирована"));
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
    }

    // A voice row of an episode goes into the playlist with what it plays; the same voice again is
    // not added twice.
    void aVoiceRowIsAddedToThePlaylistOnce()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) {
            return t.isSeries() && t.voices.size() >= 2 && !t.collapseId.empty() && !t.playerLinksMissing;
        });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(h.appViewModel()->playerInfo());
        h.click(h.named(QStringLiteral("tab1")));
        QTRY_VERIFY(shownRow(h));
        // Season, then episode, then its first voice.
        const auto headline = [&h](int index) {
            // Looks the row up again at each call, because indexes move when a row opens. A
            // missing row or headline gives an empty text, which matches none of the expected
            // starts and keeps the polling going.
            QQuickItem *row = shownRow(h, index);
            QQuickItem *text = row ? findNamed(row, QStringLiteral("movieUrlHeadline")) : nullptr;
            return text ? text->property("text").toString() : QString();
        };
        // Taken from the view model to know which name to look for on screen. The search runs
        // depth first, which suits the two clicks below: they open the first season and its first
        // episode.
        const QVariantMap voice = firstVoice(h.vm()->videoItems());
        h.click(shownRow(h));
        QTRY_VERIFY(headline(1).startsWith(QStringLiteral("Эпизод")));
        h.click(shownRow(h, 1));
        // Under the episode: "Выбрать в процессе", then its named voices.
        const auto voiceRowAt = [&] {
            // Rows 0 and 1 are the opened season and episode, so the search starts at 2. It gives
            // -1 until the voice has appeared, and the polled check on it keeps that value from
            // reaching shownRow().
            for (int i = 2; i < shownRows(h).size(); ++i)
                if (headline(i) == voice.value(QStringLiteral("voice")).toString())
                    return i;
            return -1;
        };
        QTRY_VERIFY(voiceRowAt() >= 2);
        QQuickItem *voiceRow = shownRow(h, voiceRowAt());
        QQuickItem *add = findNamed(voiceRow, QStringLiteral("movieUrlAddToPlaylist"));
        QVERIFY(add && add->isVisible());
        QCOMPARE(add->property("tooltip").toString(), QStringLiteral("Добавить в плейлист"));
        QVERIFY(playlistRows(h).isEmpty());

        h.click(add);
        // What is stored is not the bare page address but the one built for the chosen voice, so
        // the expectation is formed with the same function from the row's page and voice.
        const QString address = PlayerInfo::getWebViewUrl(voice.value(QStringLiteral("pageUrl")).toString(),
            voice.value(QStringLiteral("voice")).toString(), h.app->siteHost());
        // The parts follow the column order of playlistRows(), for instance "12|address|1|3|voice"
        // for season 1, episode 3 of title 12.
        const QString expected = QStringList {id, address, voice.value(QStringLiteral("season")).toString(),
            voice.value(QStringLiteral("episode")).toString(), voice.value(QStringLiteral("voice")).toString()}
                                     .join(u'|');
        QTRY_COMPARE(playlistRows(h), QStringList {expected});
        QTRY_VERIFY(h.named(QStringLiteral("snackbar")));
        QTRY_COMPARE(
            h.named(QStringLiteral("snackbar"))->property("text").toString(), QStringLiteral("Добавлено в плейлист"));
        // The row tells it is there once the playlist's next reading comes.
        QTRY_COMPARE_WITH_TIMEOUT(add->property("tooltip").toString(), QStringLiteral("Уже в плейлисте"), kTimeout);
        QVERIFY(settlePictures(h.detailsScreen()));
        h.screenshot(QStringLiteral("details_voice_in_playlist.png"));

        // The same button again, now on a voice already listed. The text is polled because the
        // first message may still be on show, and the table must hold the single entry it had
        // before.
        h.click(add);
        QTRY_COMPARE(
            h.named(QStringLiteral("snackbar"))->property("text").toString(), QStringLiteral("Уже в плейлисте"));
        QCOMPARE(playlistRows(h), QStringList {expected});
        // The playlist screen lists it with its title and parts.
        h.app->router()->push(QStringLiteral("/d"));
        const QString title = QString::fromStdString(h.demo.service->catalogue().title(id.toInt())->title);
        QTRY_COMPARE_WITH_TIMEOUT(h.visibleTexts(QStringLiteral("playlistTitle")), QStringList {title}, kTimeout);
        // The three values go into one arg() call, which fills the places in a single pass; a
        // voice name that happened to contain "%1" would stay as it is. Season 1 and episode 3
        // give "С1 · Э3 · " and the voice.
        QCOMPARE(h.visibleTexts(QStringLiteral("playlistDetail")),
            QStringList {QStringLiteral("С%1 · Э%2 · %3")
                             .arg(voice.value(QStringLiteral("season")).toString(),
                                 voice.value(QStringLiteral("episode")).toString(),
                                 voice.value(QStringLiteral("voice")).toString())});
    }

    void subscribingSignedOutOffersTheSignIn()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &) { return true; });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QQuickItem *bell = h.named(QStringLiteral("subscriptionButton"));
        QCOMPARE(bell->property("tooltip").toString(), QStringLiteral("Подписаться"));
        h.click(bell);
        QTRY_VERIFY(h.named(QStringLiteral("loginButton")));
        QCOMPARE(h.named(QStringLiteral("suggestText"))->property("text").toString(),
            QStringLiteral("Чтобы использовать подписки, необходимо войти в свой аккаунт"));
        QVERIFY(!h.vm()->isSubscribed());
        // Checked once the sign-in offer is up, when the click has certainly been handled: it led
        // to the offer and to no subscription request.
        QVERIFY(h.requests("/api-zyn/notif/", "POST").empty());
        h.click(h.named(QStringLiteral("loginButton")));
        // The profile screen, where the user signs in.
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/s"));
    }

    void theRatingDialogStartsAtFiveEachTime()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &) { return true; });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        const std::string ratingPath = "/api-zyn/content/" + id.toStdString() + "/rating";

        h.click(h.named(QStringLiteral("rateButton")));
        QTRY_VERIFY(h.named(QStringLiteral("rateValue")));
        QCOMPARE(h.named(QStringLiteral("rateValue"))->property("text").toString(), QStringLiteral("5 / 10"));
        // Moves away from the starting value so that the second opening has something to forget,
        // and shows that the dialog displays whole marks: 8.4 reads as 8.
        h.named(QStringLiteral("rateSlider"))->setProperty("value", 8.4);
        QCOMPARE(h.named(QStringLiteral("rateValue"))->property("text").toString(), QStringLiteral("8 / 10"));
        h.screenshot(QStringLiteral("details_rate_dialog.png"));
        h.click(h.named(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!h.named(QStringLiteral("rateValue")));
        // Leaves time for a request sent by mistake to reach the service before its absence is
        // checked.
        QTest::qWait(300);
        QVERIFY(h.requests(ratingPath, "POST").empty());

        h.click(h.named(QStringLiteral("rateButton")));
        QTRY_VERIFY(h.named(QStringLiteral("rateValue")));
        QCOMPARE(h.named(QStringLiteral("rateValue"))->property("text").toString(), QStringLiteral("5 / 10"));
        h.click(h.named(QStringLiteral("doneButton")));
        QTRY_COMPARE(h.requests(ratingPath, "POST").size(), size_t(1));
        // Spaces are removed from the body first, so {"rating": 5} and {"rating":5} compare equal.
        // The 5 is the untouched starting value, not the 8 set before cancelling.
        QCOMPARE(QByteArray::fromStdString(h.requests(ratingPath, "POST").front().body).replace(' ', ""),
            QByteArray("{\"rating\":5}"));
    }

    void aCyrillicCommentIsPostedAndConfirmed()
    {
        DetailsApp h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Starting from a title without comments, the placeholder has to be visible first, and a
        // count of 1 afterwards can only be the comment posted here.
        const QString id = h.titleWhere([](const demo::Title &t) { return t.comments.empty(); });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        h.click(h.named(QStringLiteral("tab4")));
        QTRY_VERIFY(h.named(QStringLiteral("noComments")) && h.named(QStringLiteral("noComments"))->isVisible());
        h.click(h.named(QStringLiteral("addCommentButton")));
        QTRY_VERIFY(h.named(QStringLiteral("commentField")));
        const QString text = QStringLiteral("Очень атмосферно, жду продолжения");
        // The whole text travels in a single key event, with no key code, because the Cyrillic
        // letters have no simple key to press one by one. It goes to whatever has the focus, so
        // the field must have taken it when the dialog opened.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, text, Qt::NoModifier);
        QCOMPARE(h.named(QStringLiteral("commentField"))->property("text").toString(), text);
        h.screenshot(QStringLiteral("details_new_comment.png"));
        h.click(h.named(QStringLiteral("sendButton")));
        // The view model's message, in the message dialog.
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("okButton")), kTimeout);
        QTRY_COMPARE(h.vm()->comments().size(), 1);
        QCOMPARE(h.vm()->comments().constFirst().text, text);
        QVERIFY(!h.named(QStringLiteral("noComments"))->isVisible());
        h.click(h.named(QStringLiteral("okButton")));
    }

    void aSequelOpenedWhileTheFirstLoadsShowsOnlyTheSequel()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const auto &cat = h.demo.service->catalogue();
        QString first;
        QString second;
        // Seeks a pair whose numbers of comments differ, say 3 and 5, because the final check
        // tells the titles apart by that count. With equal numbers, comments of the first title
        // left on the sequel's page would go unnoticed.
        for (const demo::Title &t : cat.titles) {
            if (t.sequels.empty() || t.comments.size() < 2)
                continue;
            // The first sequel is the one opened later by index 0. A sequel that the catalogue
            // does not have gives null and the title is skipped.
            const demo::Title *s = cat.title(t.sequels.front());
            if (s && s->comments.size() != t.comments.size()) {
                first = QString::number(t.id);
                second = QString::number(s->id);
                break;
            }
        }
        QVERIFY(!first.isEmpty());
        // The first title's comments are slow to come.
        demo::FaultRule slow;
        // The closing slash keeps the rule to this title: without it, id 12 would also delay the
        // comments of 123.
        slow.pathPrefix = "/api-zyn/comments/" + first.toStdString() + "/";
        slow.host = demo::roleName(demo::Role::Service);
        slow.delayMs = 2000;
        slow.times = 1;
        h.demo.service->addFault(slow);
        QQuickWindow *w = h.openTitle(first, {1280, 800});
        QVERIFY(w);
        QQuickItem *sequels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sequels = h.named(QStringLiteral("sequelsRow"))) && sequels->isVisible(), kTimeout);
        // Guards the point of the test: the sequels are already on show while the delayed comments
        // are still awaited, so the sequel really is opened in mid-load.
        QVERIFY(h.vm()->isLoading());
        // The page scrolled down to the sequels.
        QQuickItem *page = h.named(QStringLiteral("detailsPage"));
        // Moved off the top so that the return to 0 after opening the sequel shows a real reset.
        // The visit to the comments tab and back makes sure the sequels can still be reached from
        // the first tab.
        page->setProperty("contentY", 300);
        h.click(h.named(QStringLiteral("tab4")));
        h.click(h.named(QStringLiteral("tab0")));
        QTRY_VERIFY((sequels = h.named(QStringLiteral("sequelsRow"))) && sequels->isVisible());
        QMetaObject::invokeMethod(h.detailsScreen(), "openSequel", Q_ARG(QVariant, 0));
        QCOMPARE(h.detailsScreen()->property("selectedTab").toInt(), 0);
        QTRY_COMPARE(page->property("contentY").toDouble(), 0.0);
        QVERIFY(h.loaded());
        // Longer than the 2000 ms delay, so the first title's late answer has had its chance to
        // overwrite something before the checks below.
        QTest::qWait(2500);
        QCOMPARE(h.vm()->movie()->id, second);
        QCOMPARE(h.named(QStringLiteral("detailsTopBar"))->property("title").toString(),
            QString::fromStdString(cat.title(second.toInt())->title));
        QCOMPARE(h.vm()->comments().size(), qsizetype(cat.title(second.toInt())->comments.size()));
        // The selection shared through the application's view model must have moved on too, not
        // only what the screen shows.
        QCOMPARE(h.appViewModel()->selectedMovie()->id, second);
    }

    void playingAnEpisodeMarksItWatchedBeforeThePlayerOpens()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) {
            return t.isSeries() && t.voices.size() >= 2 && !t.collapseId.empty() && !t.playerLinksMissing;
        });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(h.appViewModel()->playerInfo());
        h.click(h.named(QStringLiteral("tab1")));
        QTRY_VERIFY(urlsView(h));
        const QVariantMap voice = firstVoice(h.vm()->videoItems());
        QVERIFY(!voice.isEmpty());
        const QString season = voice.value(QStringLiteral("season")).toString();
        const QString episode = voice.value(QStringLiteral("episode")).toString();
        QVERIFY(!season.isEmpty() && !episode.isEmpty());
        // What the view model knows as watched when the player's route opens.
        QStringList watchedWhenOpened;
        QString openedAt;
        // The handler runs during the router's own signal, so it sees the watched parts as they
        // are at the moment the player's route opens; reading them afterwards would not prove the
        // order. Only the first such route is noted, as openedAt is filled by then.
        connect(h.app->router(), &AppRouter::stackChanged, this, [&] {
            if (openedAt.isEmpty() && h.app->router()->location().startsWith(u"/u")) {
                openedAt = h.app->router()->location();
                for (const WatchedPart &p : h.vm()->watchedParts())
                    watchedWhenOpened.append(p.season + u'/' + p.episode);
            }
        });
        // Calls the function of the QML list directly. The types in Q_ARG have to fit its
        // signature, with the page as text and the other three as untyped values, or the call is
        // not made.
        QMetaObject::invokeMethod(urlsView(h), "play",
            Q_ARG(QString, voice.value(QStringLiteral("pageUrl")).toString()),
            Q_ARG(QVariant, voice.value(QStringLiteral("voice"))), Q_ARG(QVariant, season), Q_ARG(QVariant, episode));
        QTRY_VERIFY(!openedAt.isEmpty());
        QCOMPARE(watchedWhenOpened, QStringList {season + u'/' + episode});
        // The player gets the page with the chosen voice.
        QVERIFY2(QUrl::fromPercentEncoding(openedAt.toUtf8()).contains(voice.value(QStringLiteral("voice")).toString()),
            qPrintable(openedAt));
    }

    // Every episode and voice row shows how far it was watched: a bar for a part left half way, the
    // check for one watched to its end (which takes the place of the episode's watched mark), and
    // nothing for a part never played. An episode row shows the latest of its voices.
    void episodeAndVoiceRowsShowHowFarTheyWereWatched_data()
    {
        QTest::addColumn<bool>("series");
        QTest::newRow("series") << true;
        QTest::newRow("film") << false;
    }
    void episodeAndVoiceRowsShowHowFarTheyWereWatched()
    {
        QFETCH(bool, series);
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Switched on by hand, since the row descriptions are read below and no screen reader need
        // be running to ask for them.
        QAccessible::setActive(true);
        // For a series, the first season needs two episodes with a page of their own, as the test
        // plays both. The test on series comes first in the last condition, so the first season is
        // never asked for on a film.
        const QString id = h.titleWhere([series](const demo::Title &t) {
            return t.isSeries() == series && t.voices.size() >= 2 && !t.collapseId.empty() && !t.playerLinksMissing
                && (!series
                    || (t.seasons.at(0).episodes.size() >= 2 && t.seasons.at(0).episodes.at(0).hasPage
                        && t.seasons.at(0).episodes.at(1).hasPage));
        });
        QVERIFY2(!id.isEmpty(), "no such title in the catalogue");
        const demo::Title *t = h.demo.service->catalogue().title(id.toInt());
        const QString voice0 = QString::fromStdString(t->voices.at(0));
        const QString voice1 = QString::fromStdString(t->voices.at(1));
        // The first two episodes of the first season, or the film.
        const QString season = series ? QString::number(t->seasons.at(0).number) : QString();
        const QString first = series ? QString::number(t->seasons.at(0).episodes.at(0).number) : QString();
        const QString second = series ? QString::number(t->seasons.at(0).episodes.at(1).number) : QString();
        PlaybackPositions *positions = h.repository()->positions();
        // Each part is 40 minutes long, 2 400 000 ms. A position of 20 minutes should thus show as
        // 50 %, 30 minutes as 75 %, and 39 minutes, or 97.5 %, is expected to count as watched to
        // the end.
        const auto record = [&](const QString &episode, const QString &voice, qint64 positionMs) {
            return positions->record({.movieId = id, .season = season, .episode = episode, .voice = voice},
                QStringLiteral("https://127.0.0.1/page"), positionMs, 40 * 60'000);
        };
        // The first part: its second voice to the end, then its first voice half way (the latest).
        QVERIFY(record(first, voice1, 39 * 60'000));
        // Keeps the two records from falling into the same millisecond, since the episode row has
        // to show the later one.
        QTest::qWait(2);
        QVERIFY(record(first, voice0, 20 * 60'000));
        if (series) {
            QVERIFY(record(second, voice0, 39 * 60'000));
            // Both episodes are marked as watched, so a mark missing from the second row below can
            // only mean that the check for the end took its place.
            h.repository()->markAsWatched(id, SeasonAndEpisode {season, first});
            h.repository()->markAsWatched(id, SeasonAndEpisode {season, second});
        }

        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(h.appViewModel()->playerInfo());
        h.click(h.named(QStringLiteral("tab1")));
        QTRY_VERIFY(shownRow(h));
        // The same voice names recur under different episodes, so the search can start below a
        // given row. Null while no such row is on show, which lets it be polled.
        const auto rowNamed = [&h](const QString &headline, int from = 0) -> QQuickItem * {
            const QList<QQuickItem *> rows = shownRows(h);
            for (int i = from; i < rows.size(); ++i)
                if (findNamed(rows.at(i), QStringLiteral("movieUrlHeadline"))->property("text").toString() == headline)
                    return rows.at(i);
            return nullptr;
        };
        const auto indexOf = [&h](QQuickItem *row) { return int(shownRows(h).indexOf(row)); };
        // The share of the row's bar, -1 when it shows none; whether its check for the end shows.
        const auto share = [](QQuickItem *row) -> double {
            QQuickItem *bar = findNamed(row, QStringLiteral("movieUrlProgress"));
            QQuickItem *fill = bar ? findNamed(bar, QStringLiteral("playbackFill")) : nullptr;
            return bar && fill && bar->isVisible() && bar->width() > 0 ? fill->width() / bar->width() : -1;
        };
        const auto finished = [](QQuickItem *row) {
            QQuickItem *mark = findNamed(row, QStringLiteral("movieUrlFinished"));
            return mark && mark->isVisible();
        };
        const auto watchedMark = [](QQuickItem *row) {
            QQuickItem *mark = findNamed(row, QStringLiteral("movieUrlWatched"));
            return mark && mark->isVisible();
        };
        // Stays 0 for a film, whose voices are not nested under a season and an episode.
        int voicesFrom = 0;
        if (series) {
            h.click(shownRow(h)); // the season
            QQuickItem *firstRow = nullptr;
            QQuickItem *secondRow = nullptr;
            QTRY_VERIFY((firstRow = shownRow(h, 1)) && (secondRow = shownRow(h, 2)));
            // The first episode: its latest voice's bar, and the watched mark beside it.
            QVERIFY2(std::abs(share(firstRow) - 0.5) < 0.01, qPrintable(QString::number(share(firstRow))));
            QVERIFY(!finished(firstRow));
            QVERIFY(watchedMark(firstRow));
            QCOMPARE(QAccessible::queryAccessibleInterface(firstRow)->text(QAccessible::Description),
                QStringLiteral("просмотрено 50 %"));
            // The second: watched to the end, one check (the end's) in place of the watched mark.
            QCOMPARE(share(secondRow), -1.0);
            QVERIFY(finished(secondRow));
            QVERIFY(!watchedMark(secondRow));
            QCOMPARE(QAccessible::queryAccessibleInterface(secondRow)->text(QAccessible::Description),
                QStringLiteral("просмотрено"));
            // A third one never played shows neither.
            if (QQuickItem *third = shownRow(h, 3)) {
                QCOMPARE(share(third), -1.0);
                QVERIFY(!finished(third));
            }
            h.click(firstRow);
            QTRY_VERIFY(rowNamed(voice1, 2));
            // The first episode is at index 1, so its voices are sought from 2 onwards.
            voicesFrom = indexOf(firstRow) + 1;
        }
        QQuickItem *chosen = rowNamed(voice0, voicesFrom);
        QQuickItem *ended = rowNamed(voice1, voicesFrom);
        QQuickItem *pageChooses = rowNamed(QStringLiteral("Выбрать в процессе"), voicesFrom);
        QVERIFY(chosen && ended && pageChooses);
        QVERIFY2(std::abs(share(chosen) - 0.5) < 0.01, qPrintable(QString::number(share(chosen))));
        QVERIFY(!finished(chosen));
        QCOMPARE(share(ended), -1.0);
        QVERIFY(finished(ended));
        // This row stands for playing without a chosen voice, which has not been recorded yet, so
        // the progress of the named voices must not leak into it.
        QCOMPARE(share(pageChooses), -1.0);
        QVERIFY(!finished(pageChooses));
        QVERIFY(settlePictures(h.detailsScreen()));
        h.screenshot(QStringLiteral("details_progress_%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));

        // Played on meanwhile: the rows follow.
        QVERIFY(record(first, QString(), 30 * 60'000));
        // Reads the same item as before the new record: the row has to be updated in place while
        // the list stays open. With 30 of 40 minutes the share is 0.75, and as the newest record
        // it also moves the episode's bar on from 0.5.
        QTRY_VERIFY(std::abs(share(pageChooses) - 0.75) < 0.01);
        if (series)
            QTRY_VERIFY(std::abs(share(shownRow(h, 1)) - 0.75) < 0.01);
    }

    void theDownloadButtonFollowsARealDownload()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) {
            return !t.isSeries() && t.voices.size() == 1 && !t.collapseId.empty() && !t.playerLinksMissing;
        });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QTRY_VERIFY(h.appViewModel()->playerInfo());
        h.click(h.named(QStringLiteral("tab1")));
        QTRY_VERIFY(urlsView(h));
        // Reads the items afresh on each call, because a row taken earlier is a copy and would
        // keep its old state for ever.
        const auto state
            = [&h] { return firstVoice(h.vm()->videoItems()).value(QStringLiteral("downloadState")).toString(); };
        QCOMPARE(state(), QStringLiteral("available"));
        // Slow enough to be seen on its way.
        demo::FaultRule slow;
        slow.pathPrefix = "/download.php";
        // Slows one download to 200 KiB a second, so that "inProgress" and a growing share can be
        // caught. The rule must be added before the download starts.
        slow.trickleBytesPerSecond = 200 * 1024;
        slow.times = 1;
        h.demo.service->addFault(slow);

        QMetaObject::invokeMethod(urlsView(h), "download", Q_ARG(QVariant, firstVoice(h.vm()->videoItems())));
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("inProgress"), kTimeout);
        QCOMPARE(h.saveDialog.asked, 1);
        QTRY_VERIFY(h.named(QStringLiteral("snackbar")));
        QCOMPARE(h.named(QStringLiteral("snackbar"))->property("text").toString(),
            QStringLiteral("Загрузка началась — смотрите в «Загрузки»"));
        // A bar at the bottom of the screen, one line high, not a column over the page.
        QQuickItem *bar = h.named(QStringLiteral("snackbarBar"));
        QVERIFY(bar);
        QVERIFY2(bar->height() < 80, qPrintable(QString::number(bar->height())));
        // Measured in the scene: the lower edge of the bar has to lie within 40 of the bottom of
        // the screen.
        QVERIFY(bar->mapToScene(QPointF(0, bar->height())).y() > h.detailsScreen()->height() - 40);
        QTRY_VERIFY_WITH_TIMEOUT(
            firstVoice(h.vm()->videoItems()).value(QStringLiteral("downloadProgress")).toDouble() > 0, kTimeout);
        h.screenshot(QStringLiteral("details_video_downloading.png"));
        // Much longer than the usual wait because of the slowed transfer: at 200 KiB a second, 60
        // seconds allow for about 11.7 MiB.
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("downloaded"), 60000);
        // Kept from before the deletion, since the folder and file name are needed afterwards to
        // check that the file has gone.
        const QVariantMap done = firstVoice(h.vm()->videoItems());
        const QString file = QDir(done.value(QStringLiteral("savedFolder")).toString())
                                 .filePath(done.value(QStringLiteral("savedFileName")).toString());
        QVERIFY2(QFile::exists(file), qPrintable(file));

        // Deleting asks first; "Удалить" removes the file and the entry.
        QMetaObject::invokeMethod(urlsView(h), "download", Q_ARG(QVariant, done));
        QTRY_VERIFY(h.named(QStringLiteral("confirmText")));
        QCOMPARE(h.named(QStringLiteral("confirmText"))->property("text").toString(),
            QStringLiteral("Удалить скачанный файл «") + done.value(QStringLiteral("savedFileName")).toString()
                + QStringLiteral("»?"));
        h.click(h.named(QStringLiteral("confirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("available"), kTimeout);
        QTRY_VERIFY(!QFile::exists(file));
    }

    void theKeyboardReachesTheTabsAndEscapeGoesBack()
    {
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) { return !t.comments.empty(); });
        QQuickWindow *w = h.openTitle(id);
        QVERIFY(w);
        QVERIFY(h.loaded());
        QCOMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QQuickItem *comments = h.named(QStringLiteral("tab4"));
        // The focus is set as the Tab key would set it, and Return then has to do what a click
        // does.
        comments->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(h.detailsScreen()->property("selectedTab").toInt(), 4);
        QTRY_VERIFY(h.named(QStringLiteral("commentsView")));
        // Escape closes a dialog first, then leaves the screen.
        h.click(h.named(QStringLiteral("addCommentButton")));
        QTRY_VERIFY(h.named(QStringLiteral("commentField")));
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!h.named(QStringLiteral("commentField")));
        // The first Escape must be used up by the dialog: if it also reached the screen, the route
        // would have changed here already.
        QCOMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(h.app->router()->location() != u"/n");
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1280, 800);
        QTest::newRow("narrow") << QSize(600, 900);
    }

    void screenshots()
    {
        QFETCH(QSize, size);
        DetailsApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.titleWhere([](const demo::Title &t) {
            return t.isSeries() && t.voices.size() >= 2 && !t.collapseId.empty() && !t.playerLinksMissing
                && !t.torrents.empty() && !t.trailers.empty() && !t.torrentsMissing && t.comments.size() >= 4;
        });
        QVERIFY(!id.isEmpty());
        QQuickWindow *w = h.openTitle(id, size);
        QVERIFY(w);
        QVERIFY(h.loaded());
        const QString mode = QString::fromLatin1(QTest::currentDataTag());
        // The ratings stand at the start when wide and centred when narrow.
        QQuickItem *ratings = h.named(QStringLiteral("ratings"));
        QVERIFY(ratings);
        // Finds the span covered by the visible children, as the row itself can be wider than they
        // are. It begins inside out, at {width, 0}, so that the first child sets both ends; hidden
        // and zero-width children are left out.
        const auto extent = [ratings] {
            qreal left = ratings->width();
            qreal right = 0;
            for (QQuickItem *child : ratings->childItems()) {
                if (child->isVisible() && child->width() > 0) {
                    left = qMin(left, child->x());
                    right = qMax(right, child->x() + child->width());
                }
            }
            return std::pair {left, right};
        };
        if (mode == u"wide") {
            QTRY_COMPARE(extent().first, 0.0);
        } else {
            // Centred means equal gaps on both sides: in a row 600 wide, children from 120 to 480
            // leave 120 and 600 - 480 = 120. Two pixels of difference are allowed for rounding.
            QTRY_VERIFY2(qAbs(extent().first - (ratings->width() - extent().second)) <= 2,
                qPrintable(QStringLiteral("ratings from %1 to %2 in %3")
                               .arg(extent().first)
                               .arg(extent().second)
                               .arg(ratings->width())));
            // Children that filled the whole width would also leave equal gaps, of 0, so a real
            // gap is asked for as well.
            QVERIFY(extent().first > 8);
        }
        // Listed in tab order, because the position in this list is also the index given to
        // selectTab.
        const QStringList names {QStringLiteral("synopsis"), QStringLiteral("video"), QStringLiteral("torrent"),
            QStringLiteral("trailers"), QStringLiteral("comments")};
        for (int i = 0; i < names.size(); ++i) {
            QMetaObject::invokeMethod(h.detailsScreen(), "selectTab", Q_ARG(QVariant, i));
            QTest::qWait(800); // posters and pictures over loopback
            h.screenshot(QStringLiteral("details_%1_%2.png").arg(names[i], mode));
        }
    }
};

// Supplies main() with the application object the windows need. The class with Q_OBJECT is
// declared in a .cpp, so its generated moc code has to be included after it.
QTEST_MAIN(TestDetailsScreen)
#include "test_details_screen.moc"
