/*
 * Turns location strings such as "/p/c/7?title=A" into page descriptions and keeps the stack of
 * open pages. A location is cut into path and query, the path is tried against a table of patterns
 * in order, and the first fit fills the page's parameters from the path, the query and the
 * caller's extra values. The router's actions build a location, encode what goes into it and hand
 * it to push or go, which change the stack and then emit signals. The stack holds at least one
 * page from construction on, and reading the current page depends on that. A played list stays in
 * the router, while its page carries just the index.
 */
#include "navigation/app_router.h"

#include "core/logging.h"
#include "data/dto/tv_records.h"
#include "data/percent_encoding.h"
#include "state/app_view_model.h"

#include <QJSValue>
#include <QStringList>

namespace zyn {

namespace {

// Stands in when "/p/c/:id" has no title key in its query, or when the title segment of
// "/p/:id/:title" is empty.
const QString kCollectionFallbackTitle = QStringLiteral("Коллекция");

// One row of the table. It is filled as an aggregate, so the field order matters and a row may
// leave out the last two fields, as the player and update rows do.
struct Route
{
    // A segment that starts with ":" captures a value under the name after it. matchRoute compares
    // this whole text to choose which parameters to fill, so a renamed pattern needs its branch
    // there renamed too.
    const char *pattern;
    const char *screen;
    // The screen's QML file under src/ui/screens/; empty while the screen is not built (the route
    // then shows a placeholder).
    const char *file;
    int drawerCode = RoutePage::kNoDrawer;
    QStringList callbacks = {};
};

// In matching order: "/p/c/:id" before "/p/:id/:title", both before "/p/:h".
const QList<Route> &routeTable()
{
    // The first fitting row wins. "/p/c/7" has three segments and fits both three-segment
    // patterns; were "/p/:id/:title" tried first, "c" would be taken as the id and "7" as the
    // title.
    static const QList<Route> table = {
        {"/x", "HomeScreen", "home/HomeScreen.qml", Destination::Home, {"install", "navigate", "openMovie"}},
        {"/j", "TvChannelsScreen", "tv/TvChannelsScreen.qml", Destination::TvChannels, {"navigate", "openChannel"}},
        {"/p", "CollectionsScreen", "collections/CollectionsScreen.qml", Destination::Collections,
            {"navigate", "openCollection"}},
        {"/p/c/:id", "CollectionScreen", "collections/CollectionScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/p/:id/:title", "CollectionScreen", "collections/CollectionScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/s", "ProfileScreen", "profile/ProfileScreen.qml", RoutePage::kNoDrawer, {"openMovieById"}},
        {"/i", "HistoryScreen", "library/HistoryScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/g", "SubscriptionsScreen", "library/SubscriptionsScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/d", "PlaylistScreen", "library/PlaylistScreen.qml", RoutePage::kNoDrawer, {"playList", "openMovie"}},
        {"/z", "FavoritesScreen", "library/FavoritesScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/c", "DownloadsScreen", "downloads/DownloadsScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/v", "AboutScreen", "about/AboutScreen.qml", RoutePage::kNoDrawer, {"install"}},
        {"/n", "DetailsScreen", "details/DetailsScreen.qml", RoutePage::kNoDrawer,
            {"play", "login", "openSettings", "openCast", "playDownload"}},
        {"/p/:h", "CastScreen", "collections/CastScreen.qml", RoutePage::kNoDrawer, {"openMovie"}},
        {"/u", "PlayerScreen", "player/PlayerScreen.qml"},
        {"/u/:m", "PlayerScreen", "player/PlayerScreen.qml"},
        {"/l/:m", "LocalPlayerScreen", "localplayer/LocalPlayerScreen.qml"},
        {"/k", "NativePlayerScreen", "tvplayer/NativePlayerScreen.qml"},
        {"/k/:m", "NativePlayerScreen", "tvplayer/NativePlayerScreen.qml"},
        {"/b", "UpdateScreen", "update/UpdateScreen.qml"},
        {"/b/:m", "UpdateScreen", "update/UpdateScreen.qml"},
    };
    return table;
}

// Segments of a path without its leading "/", still percent-encoded.
QStringList segmentsOf(const QString &path)
{
    // No leading slash gives an empty list, which matchRoute takes as no route. A trailing slash
    // does count: "/u/" gives "u" and an empty segment, so it fits "/u/:m" with an empty value.
    if (!path.startsWith(u'/'))
        return {};
    return path.mid(1).split(u'/');
}

// Path parameters by name when the path fits the pattern.
std::optional<QHash<QString, QString>> fit(const QString &pattern, const QStringList &segments)
{
    const QStringList parts = segmentsOf(pattern);
    // The counts must be equal, as there are no optional segments; this is why "/u" and "/u/:m"
    // are separate rows.
    if (parts.size() != segments.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Decoding happens after the split, so a slash encoded inside a value stays within its
        // segment. Fixed segments are compared as they were written, without decoding.
        if (parts[i].startsWith(u':'))
            params.insert(parts[i].mid(1), decodeUriComponent(segments[i]));
        else if (parts[i] != segments[i])
            return std::nullopt;
    }
    return params;
}

// Pairs are split before they are decoded, so an encoded "&" or "=" stays part of its value.
// "title=A&title=B&x" gives title "A" and x a null string.
QHash<QString, QString> parseQuery(const QString &query)
{
    QHash<QString, QString> values;
    if (query.isEmpty())
        return values;
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        // Just the first "=" separates key from value: "url=a=b" gives the value "a=b".
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = decodeFormValue(eq < 0 ? pair : pair.left(eq));
        // The first occurrence of a key wins.
        if (!values.contains(key))
            values.insert(key, eq < 0 ? QString() : decodeFormValue(pair.mid(eq + 1)));
    }
    return values;
}

// Base 10 only. Empty text, text with letters in it or a number outside the qint64 range gives no
// value rather than 0, so callers can tell a missing number from a real zero.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Checks the stored type, not whether it converts: a QVariant holding a bool, a double or a string
// could be converted to a number too, but is refused here.
bool isWholeNumberVariant(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// "o" and "p" of the navigation's value map: a whole number as it is, else its text parsed, else
// the query's value.
std::optional<qint64> extraNumber(const QVariant &value, std::optional<qint64> fromQuery)
{
    // A null entry must not hide the query's number. Otherwise the text decides: "12" gives 12, a
    // double 5.0 reads as "5" and gives 5, while 5.5 does not parse and leaves the query's value.
    if (!value.isValid() || value.isNull())
        return fromQuery;
    if (isWholeNumberVariant(value))
        return value.toLongLong();
    if (auto parsed = wholeNumber(value.toString()))
        return parsed;
    return fromQuery;
}

// The channel record is passed only when the map really carries one. The type is named at compile
// time: a lookup by name finds nothing until the record type has been used once.
bool isChannelRecord(const QVariant &value)
{
    return value.isValid() && value.metaType() == QMetaType::fromType<TvChannel>();
}

// Leaves the key out when there is no value, so the screen can tell an absent number from 0.
void setOptional(QVariantMap &params, const QString &key, std::optional<qint64> value)
{
    if (value)
        params.insert(key, *value);
}

} // namespace

// Reduces a loose map to the known keys with fixed types: the four identifying values as text,
// resumeMs as qint64 and record as bool. Anything else is dropped, and an unusable input gives an
// empty map. Running it on its own result changes nothing, which playList relies on, since
// matchRoute cleans the same part again.
QVariantMap playerPart(const QVariant &part)
{
    // From QML a list's entries may still be script values.
    const QVariantMap given = part.metaType() == QMetaType::fromType<QJSValue>()
        ? part.value<QJSValue>().toVariant().toMap()
        : part.toMap();
    QVariantMap out;
    for (const char *key : {"movieId", "season", "episode", "voice"}) {
        const QVariant value = given.value(QString::fromLatin1(key));
        // Script numbers may arrive as doubles, so those without a fraction count as whole: 3.0
        // becomes "3", while 2.5 differs from its truncated 2 and is left out.
        if (value.metaType().id() == QMetaType::QString || isWholeNumberVariant(value))
            out.insert(QString::fromLatin1(key), value.toString());
        else if (value.metaType().id() == QMetaType::Double && value.toDouble() == double(qint64(value.toDouble())))
            out.insert(QString::fromLatin1(key), QString::number(qint64(value.toDouble())));
    }
    const QVariant resume = given.value(QStringLiteral("resumeMs"));
    // Negative positions are left out. A double is truncated, 1500.7 to 1500; the upper bound
    // keeps the cast within the qint64 range, and NaN fails the comparisons.
    if (isWholeNumberVariant(resume) && resume.toLongLong() >= 0)
        out.insert(QStringLiteral("resumeMs"), resume.toLongLong());
    else if (resume.metaType().id() == QMetaType::Double && resume.toDouble() >= 0 && resume.toDouble() < 1e15)
        out.insert(QStringLiteral("resumeMs"), qint64(resume.toDouble()));
    const QVariant record = given.value(QStringLiteral("record"));
    // Only a real bool is taken; 1 or "true" leaves the key out.
    if (record.metaType().id() == QMetaType::Bool)
        out.insert(QStringLiteral("record"), record.toBool());
    return out;
}

namespace {
// Marks a download entry within an ordinary address string, so one play call can serve both
// streams and downloads.
const QString kDownloadPlayScheme = QStringLiteral("zyn-download:");
} // namespace

QString downloadPlayAddress(const QString &entryId)
{
    return kDownloadPlayScheme + encodeUriComponent(entryId);
}

// Undoes downloadPlayAddress. The prefix with nothing after it gives no value, just like an
// address of another kind.
std::optional<QString> downloadOfPlayAddress(const QString &address)
{
    if (!address.startsWith(kDownloadPlayScheme) || address.size() == kDownloadPlayScheme.size())
        return std::nullopt;
    return decodeUriComponent(address.mid(kDownloadPlayScheme.size()));
}

// Unreadable text gives the fallback, so the collection and cast pages receive a numeric id
// whatever the path held.
qint64 wholeNumberOr(const QString &text, qint64 fallback)
{
    return wholeNumber(text).value_or(fallback);
}

// Reads no router state, so a caller can test a location before touching its stack. The extra
// values are used by "/u/:m", "/l/:m" and "/k"; the other patterns ignore them.
std::optional<RoutePage> matchRoute(const QString &location, const QVariantMap &extra)
{
    const qsizetype q = location.indexOf(u'?');
    QString path = q < 0 ? location : location.left(q);
    const QHash<QString, QString> query = parseQuery(q < 0 ? QString() : location.mid(q + 1));
    // "/x#top" is matched as "/x", while the page's location keeps the full text it was given.
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0)
        path.truncate(hash);
    const QStringList segments = segmentsOf(path);
    if (segments.isEmpty())
        return std::nullopt;

    for (const Route &route : routeTable()) {
        const auto fitted = fit(QString::fromLatin1(route.pattern), segments);
        if (!fitted)
            continue;
        const QHash<QString, QString> &p = *fitted;
        RoutePage page;
        page.location = location;
        page.pattern = QString::fromLatin1(route.pattern);
        page.screen = QString::fromLatin1(route.screen);
        page.file = QString::fromLatin1(route.file);
        page.drawerCode = route.drawerCode;
        page.callbacks = route.callbacks;

        const QString &pattern = page.pattern;
        if (pattern == u"/p/c/:id") {
            page.params.insert(QStringLiteral("id"), wholeNumberOr(p.value(QStringLiteral("id"))));
            // A title key that is present but empty is kept as empty; only a missing key brings
            // the fallback.
            page.params.insert(QStringLiteral("title"),
                query.contains(QStringLiteral("title")) ? query.value(QStringLiteral("title"))
                                                        : kCollectionFallbackTitle);
        } else if (pattern == u"/p/:id/:title") {
            // Unlike the query form above, an empty title counts as missing here: "/p/5/" opens id
            // 5 under the fallback title.
            const QString title = p.value(QStringLiteral("title"));
            page.params.insert(QStringLiteral("id"), wholeNumberOr(p.value(QStringLiteral("id"))));
            page.params.insert(QStringLiteral("title"), title.isEmpty() ? kCollectionFallbackTitle : title);
        } else if (pattern == u"/p/:h") {
            // The path's "h" reaches the screen under the key "id": "/p/12" gives id 12.
            page.params.insert(QStringLiteral("id"), wholeNumberOr(p.value(QStringLiteral("h"))));
        } else if (pattern == u"/u/:m") {
            page.params.insert(QStringLiteral("address"), p.value(QStringLiteral("m")));
            // This key marks the page as an entry of the router's play list, and nextInList looks
            // for it. Playing a single address leaves it out.
            const QVariant listIndex = extra.value(QStringLiteral("listIndex"));
            if (isWholeNumberVariant(listIndex) && listIndex.toLongLong() >= 0)
                page.params.insert(QStringLiteral("listIndex"), listIndex.toInt());
            // Cleaned here as well, because push accepts any map from its caller; an empty part
            // leaves the key out.
            const QVariantMap part = playerPart(extra.value(QStringLiteral("part")));
            if (!part.isEmpty())
                page.params.insert(QStringLiteral("part"), part);
        } else if (pattern == u"/l/:m") {
            page.params.insert(QStringLiteral("entryId"), p.value(QStringLiteral("m")));
            const QVariantMap part = playerPart(extra.value(QStringLiteral("part")));
            if (!part.isEmpty())
                page.params.insert(QStringLiteral("part"), part);
        } else if (pattern == u"/k") {
            QString address = query.value(QStringLiteral("u"), QStringLiteral(""));
            std::optional<qint64> categoryId = wholeNumber(query.value(QStringLiteral("o")));
            std::optional<qint64> channelId = wholeNumber(query.value(QStringLiteral("p")));
            QVariant channel;
            // openChannel pushes a bare "/k" and passes everything this way. Null entries fall
            // back to the query, so "/k?o=3" with a null "o" still gives categoryId 3.
            if (!extra.isEmpty()) {
                // The navigation's own values win over the query.
                const QVariant u = extra.value(QStringLiteral("u"));
                if (u.isValid() && !u.isNull())
                    address = u.toString();
                categoryId = extraNumber(extra.value(QStringLiteral("o")), categoryId);
                channelId = extraNumber(extra.value(QStringLiteral("p")), channelId);
                // A value of any other type is ignored, and the page then opens with the address
                // and whatever numbers were found.
                const QVariant c = extra.value(QStringLiteral("channel"));
                if (isChannelRecord(c))
                    channel = c;
            }
            page.params.insert(QStringLiteral("address"), address);
            setOptional(page.params, QStringLiteral("categoryId"), categoryId);
            setOptional(page.params, QStringLiteral("channelId"), channelId);
            if (channel.isValid())
                page.params.insert(QStringLiteral("channel"), channel);
        } else if (pattern == u"/k/:m") {
            // This form takes its numbers from the query alone; a channel record cannot be passed
            // through it.
            page.params.insert(QStringLiteral("address"), p.value(QStringLiteral("m")));
            setOptional(page.params, QStringLiteral("categoryId"), wholeNumber(query.value(QStringLiteral("o"))));
            setOptional(page.params, QStringLiteral("channelId"), wholeNumber(query.value(QStringLiteral("p"))));
        } else if (pattern == u"/b") {
            page.params.insert(QStringLiteral("address"), query.value(QStringLiteral("url"), QStringLiteral("")));
        } else if (pattern == u"/b/:m") {
            page.params.insert(QStringLiteral("address"), p.value(QStringLiteral("m"), QStringLiteral("")));
        }
        return page;
    }
    return std::nullopt;
}

AppRouter::AppRouter(AppViewModel *appViewModel, QObject *parent)
    : QObject(parent)
    , m_appViewModel(appViewModel)
{
    // Dereferenced unchecked, so the table must keep its "/x" row. This first page is also what
    // makes the stack non-empty from the start.
    m_pages.append(*matchRoute(QStringLiteral("/x")));
}

RoutePage AppRouter::currentPage() const
{
    return m_pages.last();
}

// Bottom page first, the current one last, each wrapped as a copy.
QVariantList AppRouter::pageList() const
{
    QVariantList list;
    for (const RoutePage &page : m_pages)
        list.append(QVariant::fromValue(page));
    return list;
}

QString AppRouter::location() const
{
    return m_pages.last().location;
}

// Replaces the whole stack with one page, so pop has nothing to return to afterwards. An unknown
// location returns false and leaves the stack as it was.
bool AppRouter::go(const QString &location)
{
    auto page = matchRoute(location);
    if (!page) {
        qCWarning(lcRouter).noquote() << "AppRouter: no route for " + location;
        return false;
    }
    m_pages = {*page};
    // The stack is already changed when the signals go out, so a slot that reads the router sees
    // the new state. push and pop keep the same order.
    Q_EMIT replaced(*page);
    Q_EMIT stackChanged();
    return true;
}

// Adds a page even when the same location is already on the stack; an unknown location changes
// nothing.
bool AppRouter::push(const QString &location, const QVariantMap &extra)
{
    auto page = matchRoute(location, extra);
    if (!page) {
        qCWarning(lcRouter).noquote() << "AppRouter: no route for " + location;
        return false;
    }
    m_pages.append(*page);
    Q_EMIT pushed(*page);
    Q_EMIT stackChanged();
    return true;
}

bool AppRouter::pop()
{
    // The last page stays, since currentPage and location read the end of the list without a
    // check.
    if (m_pages.size() <= 1)
        return false;
    m_pages.removeLast();
    Q_EMIT popped();
    Q_EMIT stackChanged();
    return true;
}

// The flag tells how to open the path: true replaces the stack, false pushes on top of it. The
// three true entries are the ones whose table rows carry a drawer code.
std::optional<std::pair<QString, bool>> AppRouter::drawerDestination(int code)
{
    switch (code) {
    case Destination::Home:
        return std::pair {QStringLiteral("/x"), true};
    case Destination::TvChannels:
        return std::pair {QStringLiteral("/j"), true};
    case Destination::Collections:
        return std::pair {QStringLiteral("/p"), true};
    case Destination::Profile:
        return std::pair {QStringLiteral("/s"), false};
    case Destination::History:
        return std::pair {QStringLiteral("/i"), false};
    case Destination::Subscriptions:
        return std::pair {QStringLiteral("/g"), false};
    case Destination::Favorites:
        return std::pair {QStringLiteral("/z"), false};
    case Destination::Downloads:
        return std::pair {QStringLiteral("/c"), false};
    case Destination::Playlist:
        return std::pair {QStringLiteral("/d"), false};
    case Destination::About:
        return std::pair {QStringLiteral("/v"), false};
    default:
        return std::nullopt;
    }
}

// A code without a destination is ignored.
void AppRouter::navigateAppDrawerDestination(int code)
{
    const auto destination = drawerDestination(code);
    if (!destination)
        return;
    if (destination->second)
        go(destination->first);
    else
        push(destination->first);
}

void AppRouter::openMovie(const QVariant &title)
{
    if (!title.canConvert<TitleRecord>()) {
        qCWarning(lcRouter).noquote() << "AppRouter: openMovie without a title";
        return;
    }
    // The "/n" route carries no parameters, so the title travels through the view model. It must
    // be set before push, which emits its signals before it returns.
    m_appViewModel->setSelectedMovie(title.value<TitleRecord>());
    push(QStringLiteral("/n"));
}

void AppRouter::openMovieById(const QString &id)
{
    m_appViewModel->openMovieById(id);
    push(QStringLiteral("/n"));
}

void AppRouter::install(const QString &address)
{
    // Form encoding matches the decoding in parseQuery; a bare "&" in the address would end the
    // value early.
    push(QStringLiteral("/b?url=") + encodeFormValue(address));
}

void AppRouter::openChannel(
    const QString &address, const QVariant &categoryId, const QVariant &channelId, const QVariant &channel)
{
    push(QStringLiteral("/k"),
        {{QStringLiteral("u"), address}, {QStringLiteral("o"), categoryId}, {QStringLiteral("p"), channelId},
            {QStringLiteral("channel"), channel}});
}

void AppRouter::openCollection(const QVariant &id, const QString &title)
{
    // The two parts need different encodings: the path segment is read back with
    // decodeUriComponent, the query value with decodeFormValue.
    push(QStringLiteral("/p/c/") + encodeUriComponent(id.toString()) + QStringLiteral("?title=")
        + encodeFormValue(title));
}

void AppRouter::play(const QString &address, const QVariantMap &part)
{
    // A download address goes to the local player: one made for entry "7" ends up at "/l/7"
    // instead of "/u/".
    if (const std::optional<QString> entryId = downloadOfPlayAddress(address)) {
        playDownload(*entryId, part);
        return;
    }
    // The address must be encoded to stay one segment; its own slashes would otherwise add
    // segments and fit no route.
    push(QStringLiteral("/u/") + encodeUriComponent(address), {{QStringLiteral("part"), part}});
}

void AppRouter::playDownload(const QString &entryId, const QVariantMap &part)
{
    // Checked here because "/l/" would still match its route, with an empty entryId.
    if (entryId.isEmpty()) {
        qCWarning(lcRouter).noquote() << "AppRouter: playDownload without an entry";
        return;
    }
    push(QStringLiteral("/l/") + encodeUriComponent(entryId), {{QStringLiteral("part"), part}});
}

void AppRouter::playList(const QStringList &addresses, int index, const QVariantList &parts)
{
    // Tested before the stored list is touched, so a bad index keeps the previous list and its
    // parts.
    if (index < 0 || index >= addresses.size()) {
        qCWarning(lcRouter).noquote()
            << QStringLiteral("AppRouter: no list entry %1 of %2").arg(index).arg(addresses.size());
        return;
    }
    m_playList = addresses;
    m_playParts.clear();
    // Keeps the parts as long as the addresses: three addresses with one part get two empty maps,
    // and surplus parts are ignored. One index can then serve both lists.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        m_playParts.append(i < parts.size() ? playerPart(parts.at(i)) : QVariantMap());
    push(QStringLiteral("/u/") + encodeUriComponent(addresses.at(index)),
        {{QStringLiteral("listIndex"), index}, {QStringLiteral("part"), m_playParts.at(index)}});
}

// Gives -1 when the current page is not a list entry or is the last one. With three addresses,
// listIndex 1 gives 2 and listIndex 2 gives -1.
int AppRouter::nextInList() const
{
    const RoutePage &top = m_pages.last();
    const QVariant index = top.params.value(QStringLiteral("listIndex"));
    if (top.pattern != u"/u/:m" || !index.isValid())
        return -1;
    const int next = index.toInt() + 1;
    return next < m_playList.size() ? next : -1;
}

bool AppRouter::playNextInList()
{
    const int next = nextInList();
    if (next < 0)
        return false;
    // Matched before the old page is removed, so a failure leaves the stack intact.
    auto page = matchRoute(QStringLiteral("/u/") + encodeUriComponent(m_playList.at(next)),
        {{QStringLiteral("listIndex"), next}, {QStringLiteral("part"), m_playParts.value(next)}});
    if (!page)
        return false;
    // The next entry takes the place of the current one, so the depth stays the same and going
    // back leaves the player, not the previous entry. A page with a listIndex was pushed above
    // another, so the stack is not empty even while popped is emitted. stackChanged follows once,
    // for both steps.
    m_pages.removeLast();
    Q_EMIT popped();
    m_pages.append(*page);
    Q_EMIT pushed(*page);
    Q_EMIT stackChanged();
    return true;
}

void AppRouter::openCast(const QVariant &personId)
{
    // Lands on "/p/:h", where an id that is not a whole number becomes the fallback.
    push(QStringLiteral("/p/") + encodeUriComponent(personId.toString()));
}

void AppRouter::login()
{
    push(QStringLiteral("/s"));
}

void AppRouter::openSettings()
{
    // Opens the same page as login.
    push(QStringLiteral("/s"));
}

std::unique_ptr<AppRouter> createAppRouter(AppViewModel *appViewModel)
{
    return std::make_unique<AppRouter>(appViewModel);
}

} // namespace zyn
