#pragma once

#include "navigation/destination.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zyn {

class AppViewModel;

// One page of the navigation stack: the route it came from and what its screen is given.
struct RoutePage
{
    Q_GADGET
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString pattern MEMBER pattern)
    Q_PROPERTY(QString screen MEMBER screen)
    Q_PROPERTY(QString file MEMBER file)
    Q_PROPERTY(QVariantMap params MEMBER params)
    Q_PROPERTY(bool topLevel READ topLevel)
    Q_PROPERTY(int drawerCode MEMBER drawerCode)
    Q_PROPERTY(QStringList callbacks MEMBER callbacks)

public:
    QString location; // as navigated to, e.g. "/p/c/7?title=Best+of"
    QString pattern; // the route that matched, e.g. "/p/c/:id"
    QString screen; // e.g. "CollectionScreen"
    QString file; // its QML file under src/ui/screens/, e.g. "home/HomeScreen.qml"; empty: not built
    QVariantMap params; // what the screen is given; an absent value has no key
    int drawerCode = kNoDrawer; // the drawer's selected code on the three top-level screens
    QStringList callbacks; // the callbacks the route builds the screen with, e.g. "openMovie"

    static constexpr int kNoDrawer = 0x7fffffff;
    [[nodiscard]] bool topLevel() const { return drawerCode != kNoDrawer; }
};

// The route table, pure: which screen a location opens and with what. `extra` is the value map a
// navigation may carry besides the location ("/k" reads its values, "/u/:m" its "listIndex").
// Nothing when no route matches.
[[nodiscard]] std::optional<RoutePage> matchRoute(const QString &location, const QVariantMap &extra = {});

// What a player page is told about the part it plays, as "part" of its parameters: from the map a
// caller gives, only these keys, each of its own type ("" stands for none):
//   "movieId", "season", "episode", "voice": texts (a number is taken as its text);
//   "resumeMs": a whole number of milliseconds from 0 (start there, without asking);
//   "record": false for what keeps no position (a trailer).
// Anything else is dropped; an empty map when nothing is left.
[[nodiscard]] QVariantMap playerPart(const QVariant &part);

// The address a downloaded file plays at, as its playback positions record it (resuming plays it
// again: AppRouter::play opens it in the local player), and the download entry such an address
// names (none for any other address).
[[nodiscard]] QString downloadPlayAddress(const QString &entryId);
[[nodiscard]] std::optional<QString> downloadOfPlayAddress(const QString &address);

// Decimal whole number, or -1 when the text is missing or is not one.
[[nodiscard]] qint64 wholeNumberOr(const QString &text, qint64 fallback = -1);

// The page stack and the callbacks the route table gives its screens. Screens never navigate by
// themselves: they call these, and the router decides where each leads. The QML StackView follows
// the signals.
class AppRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canPop READ canPop NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString location READ location NOTIFY stackChanged)

public:
    // Starts with "/x" as the only page.
    explicit AppRouter(AppViewModel *appViewModel, QObject *parent = nullptr);

    [[nodiscard]] QList<RoutePage> pages() const { return m_pages; }
    Q_INVOKABLE zyn::RoutePage currentPage() const;
    // The stack for QML, bottom first.
    Q_INVOKABLE QVariantList pageList() const;
    [[nodiscard]] bool canPop() const { return m_pages.size() > 1; }
    [[nodiscard]] int depth() const { return int(m_pages.size()); }
    [[nodiscard]] QString location() const;

    // The two kinds of navigation. Both do nothing (and log) for a location no route matches.
    Q_INVOKABLE bool go(const QString &location);
    Q_INVOKABLE bool push(const QString &location, const QVariantMap &extra = {});
    // Leaves the current page; the last page stays.
    Q_INVOKABLE bool pop();

    // Drawer destinations: codes above 0 push, 0 and below replace the stack; unknown codes do nothing.
    Q_INVOKABLE void navigateAppDrawerDestination(int code);
    // The route for a drawer code and whether it replaces the stack; nothing for an unknown code.
    [[nodiscard]] static std::optional<std::pair<QString, bool>> drawerDestination(int code);

    // Callbacks of the route table.
    Q_INVOKABLE void openMovie(const QVariant &title);
    Q_INVOKABLE void openMovieById(const QString &id);
    Q_INVOKABLE void install(const QString &address);
    Q_INVOKABLE void openChannel(
        const QString &address, const QVariant &categoryId, const QVariant &channelId, const QVariant &channel);
    Q_INVOKABLE void openCollection(const QVariant &id, const QString &title);
    // The player for `address`. `part` names what plays, for its playback position (see
    // playerPart): the player page gets it as the parameter "part"; without one the player tells
    // the part from the selected title and the page. A downloaded file's address
    // (downloadPlayAddress) opens the local player instead.
    Q_INVOKABLE void play(const QString &address, const QVariantMap &part = {});
    // The local player for download entry `entryId`: its file, offline. `part` as for play (its
    // "resumeMs" starts there without asking).
    Q_INVOKABLE void playDownload(const QString &entryId, const QVariantMap &part = {});
    // The playlist played in order from its screen: the player opens the entry at `index` of
    // `addresses`, and playNextInList() goes on with the one after it. Each such player page has
    // its place in the list as the parameter "listIndex", and the entry's own map of `parts` (at
    // the same index; none when missing) as its "part".
    Q_INVOKABLE void playList(const QStringList &addresses, int index, const QVariantList &parts = {});
    // The index of the list entry after the player on top, or -1 when the page on top is not a
    // list's player or plays its last entry.
    [[nodiscard]] Q_INVOKABLE int nextInList() const;
    // The next entry takes the place of the player on top (back still returns to the playlist);
    // false when there is none.
    Q_INVOKABLE bool playNextInList();
    Q_INVOKABLE void openCast(const QVariant &personId);
    Q_INVOKABLE void login();
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    void pushed(const zyn::RoutePage &page);
    void replaced(const zyn::RoutePage &page);
    void popped();
    void stackChanged();

private:
    AppViewModel *m_appViewModel;
    QList<RoutePage> m_pages;
    QStringList m_playList; // the addresses of the list played last
    QList<QVariantMap> m_playParts; // their parts, beside them
};

// The router of the root view, starting at "/x".
[[nodiscard]] std::unique_ptr<AppRouter> createAppRouter(AppViewModel *appViewModel);

} // namespace zyn
