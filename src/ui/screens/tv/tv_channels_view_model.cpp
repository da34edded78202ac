/*
 * Drives the TV screen: loads the categories, then the channels of one of them, filters these by a
 * search text, puts pinned ones first and hands the result to the list model m_shown. attach()
 * must succeed before anything loads, since the coroutines use the repository and preferences it
 * stores. Category loading ends in a channel load, while a tab choice starts one directly; either
 * way rebuild() publishes the rows. Opening a channel runs through login, user and player data,
 * token, server and address checks, then goes to the system or to a signal. The last watched
 * channel, kept in the preferences, decides which category and row are shown on return.
 */
#include "ui/screens/tv/tv_channels_view_model.h"

#include "app.h"

#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "platform/url_launcher.h"
#include "player/tv_url_utils.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"

#include <QScopeGuard>
#include <QUrl>
#include <QVariantMap>

namespace zyn {

namespace {

constexpr int kNoticeMs = 4000;

// The address as it may be logged: the credentials in it, raw or percent-encoded, replaced by asterisks.
QString maskTokens(const QString &address, const QString &userToken, const QString &tvToken)
{
    return logging::maskValues(address, {userToken, tvToken});
}

} // namespace

TvChannelsViewModel::TvChannelsViewModel(QObject *parent)
    : ScreenViewModel(parent)
    , m_shown(this)
{ }

TvChannelsViewModel::~TvChannelsViewModel() = default;

bool TvChannelsViewModel::attach(ZynApp &app)
{
    // Refusing here is what lets _loadCategories() and _selectCategory() use both pointers without
    // a check of their own.
    if (!app.repository() || !app.preferences()) {
        qCWarning(lcTv).noquote() << "TvChannelsViewModel: the application has no repository";
        return false;
    }
    m_appViewModel = app.appViewModel();
    m_preferences = app.preferences();
    m_repository = app.repository();
    m_dialogs = app.dialogs();
    m_urlLauncher = app.urlLauncher();
    // Pins written elsewhere (the TV player's strip) show here at once.
    connect(m_preferences, &Preferences::changed, this, &TvChannelsViewModel::followPins);
    if (m_appViewModel)
        connect(m_appViewModel, &AppViewModel::changed, this, &TvChannelsViewModel::changed);
    // Back from the player, which may have switched to another channel of the category.
    connect(this, &ScreenViewModel::currentChanged, this, [this] {
        // While a load runs, m_shown may still hold the previous category's rows, so a row found
        // now could be the wrong one.
        if (current() && !m_isLoading)
            revealLastWatched();
    });
    static_cast<void>(_loadCategories());
    return true;
}

// --- State ---

void TvChannelsViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void TvChannelsViewModel::setSearchOpen(bool open)
{
    if (open == m_searchOpen)
        return;
    m_searchOpen = open;
    Q_EMIT changed();
}

void TvChannelsViewModel::submitSearch(const QString &text)
{
    // Set without its own signal: rebuild() emits changed(), which announces the closed search
    // field together with the new rows.
    m_searchOpen = false;
    m_query = text;
    rebuild();
}

QSet<qint64> TvChannelsViewModel::pinnedIds() const
{
    const QList<qint64> ids = m_preferences ? m_preferences->pinnedTvChannelIds() : QList<qint64>();
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

QList<TvChannel> TvChannelsViewModel::_filtered() const
{
    // Matching ignores case and outer spaces: "  NEWS " becomes "news" and finds "Euronews". A
    // query of spaces alone counts as none and keeps the whole list.
    const QString needle = m_query.trimmed().toLower();
    if (needle.isEmpty())
        return m_channels;
    QList<TvChannel> out;
    for (const TvChannel &channel : m_channels)
        if (channel.name.toLower().contains(needle))
            out.append(channel);
    return out;
}

QList<TvChannel> TvChannelsViewModel::shownChannels() const
{
    // Splits the list in two and keeps the service's order within each part. Channels 1, 2, 3, 4
    // with pins stored as 3, 1 come out as 1, 3, 2, 4: the order of pinning plays no part.
    const QSet<qint64> pinned = pinnedIds();
    QList<TvChannel> first, rest;
    for (const TvChannel &channel : _filtered())
        (pinned.contains(channel.id) ? first : rest).append(channel);
    return first + rest;
}

void TvChannelsViewModel::rebuild()
{
    if (m_disposed)
        return;
    // The model keeps the pins it was built with; followPins() compares against that copy to tell
    // whether a rebuild is due.
    m_shown.reset(shownChannels(), pinnedIds());
    Q_EMIT changed();
}

void TvChannelsViewModel::followPins()
{
    // Other settings (the TV token written when a channel opens) leave the cards, and their
    // keyboard focus, alone.
    if (pinnedIds() != m_shown.pinned())
        rebuild();
}

QVariantList TvChannelsViewModel::categoriesValue() const
{
    QVariantList out;
    for (const TvChannelCategory &c : m_categories)
        out.append(QVariantMap {{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    return out;
}

QVariant TvChannelsViewModel::selectedCategoryIdValue() const
{
    return m_selectedCategoryId ? QVariant(*m_selectedCategoryId) : QVariant();
}

void TvChannelsViewModel::notice(const QString &text)
{
    Q_EMIT messageAdded(text, kNoticeMs);
}

void TvChannelsViewModel::revealLastWatched()
{
    if (m_disposed || !m_preferences || !m_selectedCategoryId)
        return;
    const std::optional<qint64> category = m_preferences->lastTvCategoryId();
    const std::optional<qint64> channel = m_preferences->lastTvChannelId();
    // The stored channel counts only in the category it was watched in, so another tab that also
    // lists it does not scroll to it.
    if (category != m_selectedCategoryId || !channel)
        return;
    const int index = m_shown.indexOfId(*channel);
    // -1 means the channel is gone from the category or hidden by the search; nothing is revealed
    // then.
    if (index >= 0)
        Q_EMIT channelRevealRequested(index);
}

void TvChannelsViewModel::rememberWatched(qint64 categoryId, qint64 channelId)
{
    if (m_preferences)
        m_preferences->setLastTvChannel(categoryId, channelId);
}

void TvChannelsViewModel::dispose()
{
    // Coroutines still waiting for an answer test this flag when they resume and leave without
    // touching the screen's state.
    m_disposed = true;
    stopLoadRetries();
}

// --- Loading ---

QCoro::Task<> TvChannelsViewModel::_loadCategories()
{
    // The coroutine can outlive the view model, so after a wait self is tested first and members
    // are read only if it still stands.
    QPointer<TvChannelsViewModel> self(this);
    MainRepository *repository = m_repository;
    setLoadStarted();
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT changed();
    }
    auto request = repository->getTvChannelCategories();
    const std::optional<QList<TvChannelCategory>> loaded = co_await request;
    if (!self || m_disposed)
        co_return;
    // A failed load shows as no categories and the failure, asked for again.
    m_categories = loaded.value_or(QList<TvChannelCategory>());
    m_isLoading = false;
    if (loaded)
        setLoadSucceeded();
    else
        setLoadFailed(QString::fromUtf8(kLoadFailedMessage), [this] { static_cast<void>(_loadCategories()); });
    Q_EMIT categoriesChanged();
    Q_EMIT changed();
    if (m_categories.isEmpty())
        co_return;
    // The category watched last when it is still listed, else the first.
    int index = 0;
    // Set only when the stored category is found. With ids 10, 20, 30 and 20 stored, index becomes
    // 1 and the reveal waits for 20's channels; with 99 stored, index stays 0 and no reveal is
    // due.
    m_revealInCategory.reset();
    if (const std::optional<qint64> last = m_preferences->lastTvCategoryId()) {
        for (qsizetype i = 0; i < m_categories.size(); ++i)
            if (m_categories.at(i).id == *last) {
                index = int(i);
                m_revealInCategory = *last;
                break;
            }
    }
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    auto select = _selectCategory(m_categories.at(index).id, index);
    // A QCoro task starts running when called, so m_selectedIndex already equals index when this
    // signal goes out, even if the channels are still on their way.
    if (m_revealInCategory)
        Q_EMIT categoryRestored(index);
    co_await select;
}

QCoro::Task<> TvChannelsViewModel::_selectCategory(qint64 id, int index)
{
    QPointer<TvChannelsViewModel> self(this);
    MainRepository *repository = m_repository;
    m_selectedCategoryId = id;
    m_selectedIndex = index;
    m_isLoading = true;
    // Numbers the requests so that a late answer can be told from the current one. If tab A took 1
    // and tab B then took 2, A's answer finds 1 != 2 and is dropped, leaving the loading flag to
    // B.
    const quint64 request = ++m_channelsRequest;
    setLoadStarted();
    Q_EMIT changed();
    auto fetch = repository->getTvChannels(id);
    std::optional<QList<TvChannel>> loaded = co_await fetch;
    // Gone, or another tab chosen since: that tab's answer is the one to show.
    if (!self || m_disposed || request != m_channelsRequest)
        co_return;
    // A failed load empties the list, so the previous category's channels do not stay under the
    // new tab.
    m_channels = loaded.value_or(QList<TvChannel>());
    m_isLoading = false;
    if (loaded)
        setLoadSucceeded();
    else
        setLoadFailed(QString::fromUtf8(kLoadFailedMessage),
            [this, id, index] { static_cast<void>(_selectCategory(id, index)); });
    rebuild();
    // Cleared only after a successful load, so a retry that succeeds later still reveals the
    // channel.
    if (loaded && m_revealInCategory == id) {
        m_revealInCategory.reset();
        revealLastWatched();
    }
}

void TvChannelsViewModel::selectTab(int index)
{
    if (m_disposed || index < 0 || index >= m_categories.size())
        return;
    // A tab picked by hand cancels the pending reveal of the restored category.
    m_revealInCategory.reset();
    static_cast<void>(_selectCategory(m_categories.at(index).id, index));
}

// --- Pins ---

void TvChannelsViewModel::togglePin(qint64 channelId)
{
    if (m_disposed || !m_preferences)
        return;
    QList<qint64> ids = m_preferences->pinnedTvChannelIds();
    // removeAll() returns how many entries it took out; zero means the channel was not pinned.
    // From 5, 7, 5 a toggle of 5 leaves 7, and the next one gives 7, 5.
    if (!ids.removeAll(channelId))
        ids.append(channelId);
    m_preferences->setPinnedTvChannelIds(ids);
    // Once, whether or not the store announced the change.
    followPins();
}

// --- Opening a channel ---

void TvChannelsViewModel::openChannel(const QVariant &channel)
{
    if (!channel.canConvert<TvChannel>()) {
        qCWarning(lcTv).noquote() << "TvChannelsViewModel: asked to open something that is no channel";
        return;
    }
    static_cast<void>(_openChannel(channel.value<TvChannel>()));
}

// The channel is taken by value because the coroutine still needs it after its waits, when the
// caller's variant may be gone.
QCoro::Task<> TvChannelsViewModel::_openChannel(TvChannel channel)
{
    if (m_disposed || !m_selectedCategoryId)
        co_return;
    // Copied before the waits: the user may change tabs meanwhile, and the channel must be
    // remembered under the category it was opened from.
    const qint64 categoryId = *m_selectedCategoryId;
    if (channel.url.isEmpty() || !channel.isOnline()) {
        notice(QString::fromUtf8(kUnavailable));
        co_return;
    }

    // One opening at a time: a second press while the dialog or a load is pending is ignored.
    if (m_opening)
        co_return;
    m_opening = true;
    QPointer<TvChannelsViewModel> self(this);
    // Clears the flag on every way out below, through self because the view model may be gone by
    // then.
    const auto opened = qScopeGuard([self] {
        if (self)
            self->m_opening = false;
    });
    Preferences *prefs = m_preferences;
    QPointer<AppViewModel> app(m_appViewModel);
    // Without a user key the attempt ends here whatever the answer; accepting only leads to the
    // profile screen, and the channel has to be opened again.
    if (prefs->userKey().isEmpty()) {
        QPointer<DialogHost> dialogs = m_dialogs;
        if (!dialogs)
            co_return;
        auto ask = dialogs->showSuggestLoginDialog(QString::fromUtf8(kLoginFeature));
        const std::optional<bool> answer = co_await ask;
        if (self && !m_disposed && answer == true)
            Q_EMIT navigateRequested(kProfileDestination);
        co_return;
    }

    if (app && !app->userDto()) {
        auto load = app->loadUser();
        co_await load;
    }
    if (app && !app->playerInfo()) {
        auto load = app->loadPlayerInfo();
        co_await load;
    }
    // Between the two loads only the local app pointer is used, so one test of self after both is
    // enough. A load that brought nothing shows up below as a null pointer.
    if (!self || m_disposed)
        co_return;
    const UserDto *user = app && app->userDto() ? &*app->userDto() : nullptr;
    const PlayerInfo *playerInfo = app && app->playerInfo() ? &*app->playerInfo() : nullptr;

    // Only a null token in the user record falls back to the stored one; a blank one ends in the
    // notice below.
    const QString tvToken = (user && !user->tvToken.isNull() ? user->tvToken : prefs->tvToken()).trimmed();
    if (tvToken.isEmpty()) {
        notice(QString::fromUtf8(kNoTvToken));
        co_return;
    }
    prefs->setTvToken(tvToken);

    if (!playerInfo || playerInfo->servers.isEmpty()) {
        notice(QString::fromUtf8(kNoTvServer));
        co_return;
    }

    const QString jumpto = channel.current ? channel.current->jumpto : QString();
    const QString address = formatTvStreamUrl(jumpto, playerInfo, *prefs, channel.url, user, 0);
    if (tvUrlHasUnresolvedPlaceholders(address)) {
        const QString storedKey = prefs->userKey();
        const QString userToken = (!storedKey.isNull() ? storedKey : user ? user->userKey : QString()).trimmed();
        qCInfo(lcTv).noquote() << QStringLiteral("TV URL unresolved: ") + maskTokens(address, userToken, tvToken)
                + QStringLiteral(" (raw=") + channel.url + QStringLiteral(")");
        notice(QString::fromUtf8(kUnresolved));
        co_return;
    }

    if (prefs->externalTvPlayerForAll()) {
        // Only web addresses: the system hands them to the player registered for the stream.
        const QUrl url(address, QUrl::StrictMode);
        // Remembered only when the launcher reports success, so a refused address leaves the last
        // watched channel as it was.
        if (url.isValid() && m_urlLauncher
            && m_urlLauncher->openUrl(url, {QStringLiteral("https"), QStringLiteral("http")}))
            rememberWatched(categoryId, channel.id);
        co_return;
    }

    // Stored before the signal, so whoever handles it already finds this channel in the
    // preferences, as does revealLastWatched() on return.
    rememberWatched(categoryId, channel.id);
    Q_EMIT openChannelRequested(address, categoryId, channel.id, QVariant::fromValue(channel));
}

} // namespace zyn
