/*
 * Drives one title's page: the record loads in stages, the user's actions change it, and the lists
 * of videos, torrents and trailers are derived from the result. A load fetches the full record,
 * then its player and torrent links, then its comments, and after each wait it checks a generation
 * number so that a newer load or a disposal drops the older one's results. State changes go out
 * through notify(), whose signal also rebuilds the derived lists. Parts that could not be reached
 * leave flags behind, and a retry asks again for just those parts. The actions are coroutines
 * started by thin request wrappers that drop the task, so their outcomes come back as state, a
 * pending message or a signal.
 */
#include "ui/screens/details/details_view_model.h"

#include "app.h"

#include "core/logging.h"
#include "data/downloads/movie_download_manager.h"
#include "data/dto/player_info.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "platform/url_launcher.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"
#include "ui/screens/details/movie_urls_builder.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>

namespace zyn {

namespace {

[[nodiscard]] qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A text from QML that may be undefined or null; none when it is absent or empty.
[[nodiscard]] std::optional<QString> optionalText(const QVariant &value)
{
    // Both tests are needed: undefined arrives as an invalid variant, null as a valid one holding
    // nothing. Numbers are accepted too, so a season given as 3 becomes "3".
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

DetailsViewModel::DetailsViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

// Takes its collaborators directly and starts at once, whereas an object made by the constructor
// above does nothing until attach() supplies them.
DetailsViewModel::DetailsViewModel(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
    std::optional<MovieDto> movie, Services services, QObject *parent)
    : DetailsViewModel(parent)
{
    start(appViewModel, preferences, repository, std::move(movie), std::move(services));
}

bool DetailsViewModel::attach(ZynApp &app)
{
    // The repository and the preferences are the two that must exist. The others may be null, and
    // the code checks them where it uses them.
    if (!app.repository() || !app.preferences()) {
        qCWarning(lcDetails).noquote() << "DetailsViewModel: the application has no repository";
        return false;
    }
    // No title is passed, so start() falls back to the one selected in the application's view
    // model.
    start(app.appViewModel(), app.preferences(), app.repository(), std::nullopt,
        {.downloads = app.downloads(),
            .dialogs = app.dialogs(),
            .siteHost = app.siteHost(),
            .launcher = app.urlLauncher()});
    return true;
}

// Shared by both ways of construction. The connections come before the load because a QCoro task
// runs at once up to its first suspension: load() already notifies in that stretch, and the items
// must be rebuilt for it.
void DetailsViewModel::start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
    std::optional<MovieDto> movie, Services services)
{
    m_appViewModel = appViewModel;
    m_preferences = preferences;
    m_repository = repository;
    m_services = std::move(services);
    m_downloads = m_services.downloads;
    // The voice rows carry download states, so the items follow the download list too.
    connect(this, &DetailsViewModel::changed, this, &DetailsViewModel::rebuildItems);
    if (m_downloads)
        connect(m_downloads, &MovieDownloadManager::changed, this, &DetailsViewModel::rebuildItems);
    // The placeholder picture comes with the player information.
    if (m_appViewModel)
        connect(m_appViewModel, &AppViewModel::changed, this, &DetailsViewModel::rebuildItems);
    // A title given explicitly wins over the selected one. With neither, nothing loads and the
    // page stays without a movie.
    if (!movie && m_appViewModel)
        movie = m_appViewModel->selectedMovie();
    if (movie)
        static_cast<void>(loadMovie(*movie));
}

DetailsViewModel::~DetailsViewModel() = default;

void DetailsViewModel::notify()
{
    // Coroutines may still finish after dispose(), and this keeps them from announcing changes to
    // a page that is already closed.
    if (!m_disposed)
        Q_EMIT changed();
}

// The check to make after each wait within a load. It is static and tests the guarded pointer
// first, because the object may have been destroyed during the wait and no member may be read
// then. Example: title A loads as generation 1 and title B opens as 2; when A's reply arrives, 1
// differs from 2 and A stops without touching B's state.
bool DetailsViewModel::isCurrent(const QPointer<DetailsViewModel> &self, quint64 generation)
{
    return self && !self->m_disposed && generation == self->m_generation;
}

std::optional<QString> DetailsViewModel::userKey() const
{
    if (!m_preferences)
        return std::nullopt;
    const QString key = m_preferences->userKey();
    // Only a null key counts as absent. An empty one is passed on as it is, so a caller that needs
    // a real login has to test for both, as toggleSubscription() does.
    if (key.isNull())
        return std::nullopt;
    return key;
}

QCoro::Task<> DetailsViewModel::loadMovie(MovieDto movie)
{
    return load(std::move(movie), false);
}

// Loads a title in stages, each shown as soon as it is ready. With `again` set this is a retry of
// the same title, so the old failure flags survive until the record's reply arrives. An early
// return after a wait leaves the loading flag alone, because by then it belongs to the newer load.
QCoro::Task<> DetailsViewModel::load(MovieDto movie, bool again)
{
    if (m_disposed)
        co_return;
    // Taking a new number is what cancels any load or retry still waiting, since their saved
    // number no longer matches.
    const quint64 generation = ++m_generation;
    QPointer<DetailsViewModel> self(this);

    m_isLoading = true;
    // The given record, often less complete than the fetched one, is shown straight away and
    // remains on the page if the full one does not come.
    m_movie = movie;
    // Another title starts clean; the same one asked again keeps its failure on show meanwhile.
    if (!again)
        m_recordFailed = m_linksFailed = m_torrentsFailed = m_commentsFailed = false;
    setLoadStarted();
    notify();

    const QString id = movie.id;
    MainRepository::Fetched<MovieDto> full = co_await m_repository->fetchFullMovie(id);
    if (!isCurrent(self, generation))
        co_return;
    // A record the service says it does not have (a page download's title) is no failure: the
    // given one stays, as it would with the failure.
    m_recordFailed = !full.value && full.unreached;
    // From here the flags describe this attempt alone. They are cleared even when there is no full
    // record, as the parts are then not asked for at all.
    m_linksFailed = m_torrentsFailed = m_commentsFailed = false;
    if (full.value) {
        // Player information may not have arrived yet. Both values then stay absent and the links
        // are still requested without them.
        const std::optional<PlayerInfo> &info = m_appViewModel ? m_appViewModel->playerInfo() : std::nullopt;
        std::optional<QString> apiCcdn;
        std::optional<QString> mainDomain;
        if (info) {
            apiCcdn = info->apiCcdn;
            mainDomain = info->mainDomain;
        }
        MainRepository::PlayerUrlsLoad loaded = co_await m_repository->loadPlayerUrls(apiCcdn, *full.value, mainDomain);
        if (!isCurrent(self, generation))
            co_return;
        // The title with its links is put in three places: here for the page, in the application's
        // selection, and in the repository's cache, which addToPlaylist() relies on.
        m_movie = loaded.movie;
        m_linksFailed = loaded.linksUnreached;
        m_torrentsFailed = loaded.torrentsUnreached;
        if (m_appViewModel)
            m_appViewModel->setSelectedMovie(loaded.movie);
        m_repository->cacheMovie(loaded.movie);

        // Favourite and subscription are looked up before the next notify, so that the first
        // showing of the full record already has its buttons in the right state.
        m_favorite = m_repository->getFavoriteById(id);
        m_isFavorite = m_favorite.has_value();
        m_notification = m_repository->getNotificationById(id);
        m_isSubscribed = m_notification.has_value();
        // The full record shows while the comments are still on their way.
        notify();

        std::optional<QList<CommentDto>> comments = co_await m_repository->networkManager().fetchComments(id);
        if (!isCurrent(self, generation))
            co_return;
        // Comments that could not be fetched show as an empty list, and the flag set next tells
        // that apart from a title that really has none.
        m_comments = comments.value_or(QList<CommentDto>());
        m_commentsFailed = !comments;

        // The previous title's streams go only now, when this load reaches them.
        m_playlistStream = m_repository->flowPlaylist();
        connect(m_playlistStream.get(), &DbStreamBase::updated, this, &DetailsViewModel::notify);
        m_watchedParts.clear();
        m_watchedStream = m_repository->getWatchedParts(id);
        DbStream<WatchedPart> *watched = m_watchedStream.get();
        // The raw pointer identifies the stream that this handler was made for. If another title
        // has replaced the stream, a late update from the old one is ignored instead of putting
        // its parts on the new title.
        connect(watched, &DbStreamBase::updated, this, [this, watched] {
            if (m_watchedStream.get() != watched)
                return;
            m_watchedParts = watched->value();
            notify();
        });
    }
    m_isLoading = false;
    // Two kinds of retry: without the record everything has to run again, so the callback keeps
    // its own copy of the originally given movie; with the record in place, reportParts() arranges
    // for the missing parts alone.
    if (m_recordFailed)
        setLoadFailed(QString::fromUtf8(kLoadFailedMessage), [this, movie] { static_cast<void>(load(movie, true)); });
    else
        reportParts();
    notify();
}

// Turns the three part flags into one load state. Any flag still set offers reloadFailedParts() as
// the retry, and that ends by coming back here, so the cycle goes on until all the flags are
// clear.
void DetailsViewModel::reportParts()
{
    if (m_linksFailed || m_torrentsFailed || m_commentsFailed)
        setLoadFailed(QString::fromUtf8(kLoadFailedMessage), [this] { static_cast<void>(reloadFailedParts()); });
    else
        setLoadSucceeded();
}

// Asks again for what is flagged as failed and merges it into the record on show. The links and
// the torrents come from one request, so both are fetched even if one was missing, and each flag
// is cleared only when its own part was reached.
QCoro::Task<> DetailsViewModel::reloadFailedParts()
{
    if (m_disposed || !m_movie)
        co_return;
    // A title opened meanwhile drops what this brings back.
    const quint64 generation = m_generation;
    QPointer<DetailsViewModel> self(this);
    const QString id = m_movie->id;
    setLoadStarted();
    notify();

    if (m_linksFailed || m_torrentsFailed) {
        const std::optional<PlayerInfo> &info = m_appViewModel ? m_appViewModel->playerInfo() : std::nullopt;
        std::optional<QString> apiCcdn;
        std::optional<QString> mainDomain;
        if (info) {
            apiCcdn = info->apiCcdn;
            mainDomain = info->mainDomain;
        }
        MainRepository::PlayerUrlsLoad loaded = co_await m_repository->loadPlayerUrls(apiCcdn, *m_movie, mainDomain);
        if (!isCurrent(self, generation) || !m_movie)
            co_return;
        // Only what was missing is taken: what came before stays as it is shown.
        MovieDto::Changes changes;
        // Example: if only the torrents had failed, the first test is false and the links on show
        // stay untouched, though the reply carries links too; the second test takes the torrents
        // and clears their flag.
        if (m_linksFailed && !loaded.linksUnreached) {
            changes.playerUrls = loaded.movie.playerUrls;
            m_linksFailed = false;
        }
        if (m_torrentsFailed && !loaded.torrentsUnreached) {
            changes.torrentUrls = loaded.movie.torrentUrls;
            m_torrentsFailed = false;
        }
        m_movie = m_movie->copyWith(changes);
        if (m_appViewModel)
            m_appViewModel->setSelectedMovie(*m_movie);
        m_repository->cacheMovie(*m_movie);
        // The links are shown now, without waiting for the comments that may follow.
        notify();
    }
    if (m_commentsFailed) {
        std::optional<QList<CommentDto>> comments = co_await m_repository->networkManager().fetchComments(id);
        if (!isCurrent(self, generation))
            co_return;
        if (comments) {
            m_comments = *comments;
            m_commentsFailed = false;
        }
    }
    reportParts();
    notify();
}

// Sends the comment, then fetches the whole list again so that the new one appears as the service
// returns it. Blank text is dropped without a message. The title's id is taken before the wait,
// since another title may be open when the reply comes.
QCoro::Task<> DetailsViewModel::addComment(QString text)
{
    const QString trimmed = text.trimmed();
    if (!m_movie || m_disposed || trimmed.isEmpty())
        co_return;
    const QString id = m_movie->id;
    QPointer<DetailsViewModel> self(this);
    const std::optional<QString> error = co_await m_repository->networkManager().addComment(id, trimmed, userKey());
    if (!self || m_disposed)
        co_return;
    // No error means success. An error with text is shown in the service's own words, and an empty
    // one falls back to the general failure message.
    if (!error) {
        m_message = QString::fromUtf8(kCommentAdded);
        std::optional<QList<CommentDto>> comments = co_await m_repository->networkManager().fetchComments(id);
        if (!self || m_disposed)
            co_return;
        // Another title opened meanwhile keeps its own comments; comments that did not come keep
        // those shown.
        if (m_movie && m_movie->id == id && comments) {
            m_comments = *comments;
            m_commentsFailed = false;
        }
    } else {
        m_message = error->isEmpty() ? QString::fromUtf8(kCommentFailed) : *error;
    }
    notify();
}

QCoro::Task<> DetailsViewModel::rateMovie(qint64 rating)
{
    if (!m_movie || m_disposed)
        co_return;
    const QString id = m_movie->id;
    QPointer<DetailsViewModel> self(this);
    const std::optional<MovieRatingResponse> response = co_await m_repository->rateMovie(id, rating);
    // Without a reply, or with another title now open, the figures stay as they are and no message
    // is set.
    if (!self || m_disposed || !response || !m_movie || m_movie->id != id)
        co_return;
    MovieDto::Changes changes;
    // An empty figure in the reply keeps the one shown.
    changes.ratingZyn = response->newRating.rating.global.isEmpty() ? QString() : response->newRating.rating.global;
    changes.votesZyn = response->newRating.voteNum.isEmpty() ? QString() : response->newRating.voteNum;
    m_movie = m_movie->copyWith(changes);
    notify();
}

// Adds or removes the title, depending on the current state. `listId` matters only when adding;
// removal goes by the title's id whatever list it was in. Nothing here waits, so the reference to
// the current movie stays valid to the end.
QCoro::Task<> DetailsViewModel::toggleFavorite(qint64 listId)
{
    if (!m_movie || m_disposed)
        co_return;
    const MovieDto &movie = *m_movie;
    if (m_isFavorite) {
        m_repository->removeFavoriteById(movie.id);
        m_isFavorite = false;
        m_favorite.reset();
    } else {
        FavoriteDto favorite;
        favorite.id = movie.id;
        favorite.title = movie.title;
        favorite.genres = movie.genres;
        favorite.rating = movie.rating;
        favorite.poster = movie.poster;
        favorite.listId = listId;
        favorite.timestamp = nowMs();
        // The database and the local copy are changed together, because m_favorite and
        // m_isFavorite are otherwise read from the repository only during a load.
        m_repository->insertFavorite(favorite);
        m_favorite = favorite;
        m_isFavorite = true;
    }
    notify();
}

QCoro::Task<> DetailsViewModel::toggleSubscription()
{
    if (!m_movie || m_disposed)
        co_return;
    const std::optional<QString> key = userKey();
    // A missing and an empty key both mean no login. The text set here is recognised later by
    // presentMessage(), which answers it with the login suggestion in place of a plain message.
    if (!key || key->isEmpty()) {
        m_message = QString::fromUtf8(kLoginRequired);
        notify();
        co_return;
    }
    QPointer<DetailsViewModel> self(this);
    if (m_isSubscribed) {
        // Copied before the reset below, because the request to the service still needs the record
        // afterwards.
        const std::optional<NotificationDto> notification = m_notification;
        // The local state goes at once, whatever the service answers.
        m_isSubscribed = false;
        m_notification.reset();
        if (notification) {
            m_repository->removeNotificationById(notification->id);
            co_await m_repository->networkManager().removeNotification(*key, *notification);
            if (!self)
                co_return;
        }
    } else {
        const MovieDto &movie = *m_movie;
        NotificationDto notification;
        notification.id = movie.id;
        notification.title = movie.title;
        notification.genres = movie.genres;
        notification.rating = movie.rating;
        notification.poster = movie.poster;
        m_repository->insertNotification(notification);
        m_notification = notification;
        m_isSubscribed = true;
        // The row is stored and the state set before this wait, and the reply is not looked at.
        // Afterwards only the object's existence is tested, as notify() itself stays silent once
        // disposed.
        co_await m_repository->networkManager().addNotification(*key, notification);
        if (!self)
            co_return;
    }
    notify();
}

// Marks the whole title, or one episode, as watched. There is no wait inside, so the change is
// complete as soon as the call returns.
QCoro::Task<> DetailsViewModel::markWatched(std::optional<SeasonAndEpisode> seasonAndEpisode)
{
    if (!m_movie || m_disposed)
        co_return;
    m_repository->markAsWatched(m_movie->id, seasonAndEpisode);
    MovieDto::Changes changes;
    changes.watchedTimestamp = nowMs();
    m_movie = m_movie->copyWith(changes);
    if (seasonAndEpisode) {
        const QString season = seasonAndEpisode->first.trimmed();
        const QString episode = seasonAndEpisode->second.trimmed();
        // The episode is added to the local list so that it shows without waiting for the stream.
        // Season and episode are trimmed before comparing, so " 2 " and "2" count as the same, and
        // an episode already listed is not added twice.
        const bool known = std::any_of(m_watchedParts.cbegin(), m_watchedParts.cend(),
            [&](const WatchedPart &p) { return p.season == season && p.episode == episode; });
        if (!known) {
            WatchedPart part;
            part.movieId = m_movie->id;
            part.season = season;
            part.episode = episode;
            m_watchedParts.append(part);
        }
    }
    notify();
    co_return;
}

QCoro::Task<> DetailsViewModel::playUrl(
    QString url, QString voice, std::optional<QString> season, std::optional<QString> episode)
{
    if (m_disposed)
        co_return;
    QPointer<DetailsViewModel> self(this);
    // An episode is marked only when both halves are known; a season without an episode marks the
    // title alone.
    if (season && episode)
        co_await markWatched(SeasonAndEpisode {*season, *episode});
    else
        co_await markWatched();
    if (!self || m_disposed)
        co_return;
    bool trailer = false;
    // A trailer is recognised by its address being among the trailer items made by rebuildItems().
    // It carries only record = false in place of the title's id, season, episode and voice.
    for (const QVariant &item : std::as_const(m_trailerItems))
        trailer = trailer || item.toMap().value(QStringLiteral("url")).toString() == url;
    QVariantMap part;
    if (trailer)
        part.insert(QStringLiteral("record"), false);
    else if (m_movie)
        part = {{QStringLiteral("movieId"), m_movie->id}, {QStringLiteral("season"), season.value_or(QString())},
            {QStringLiteral("episode"), episode.value_or(QString())}, {QStringLiteral("voice"), voice}};
    Q_EMIT playRequested(PlayerInfo::getWebViewUrl(url, voice, m_services.siteHost), part);
}

// One button with three meanings, chosen by the state it carries: cancel a running download,
// delete a finished file after asking, or start a new one in any other state. The map is taken by
// value because its fields are read after waits, when the caller's own map may be gone.
QCoro::Task<> DetailsViewModel::downloadAction(QVariantMap voiceButton)
{
    const QString voice = voiceButton.value(QStringLiteral("voice")).toString();
    if (!m_movie || m_disposed || voice.isEmpty() || !m_downloads)
        co_return;
    QPointer<DetailsViewModel> self(this);
    // The manager is guarded separately from this object, since either may be destroyed while a
    // wait or a dialog is open.
    QPointer<MovieDownloadManager> downloads = m_downloads;
    co_await downloads->ensureLoaded();
    if (!self || m_disposed || !downloads || !m_movie)
        co_return;

    const QString state = voiceButton.value(QStringLiteral("downloadState")).toString();
    const QString downloadId = voiceButton.value(QStringLiteral("downloadId")).toString();
    if (state == u"inProgress") {
        if (!downloadId.isEmpty())
            co_await downloads->cancel(downloadId);
        co_return;
    }
    if (state == u"downloaded") {
        if (downloadId.isEmpty() || !m_services.dialogs)
            co_return;
        QString text = QStringLiteral("Удалить скачанный файл");
        const QString fileName = voiceButton.value(QStringLiteral("savedFileName")).toString();
        if (!fileName.isEmpty())
            text += QStringLiteral(" «") + fileName + QStringLiteral("»");
        text += u'?';
        const std::optional<bool> yes = co_await m_services.dialogs->showConfirmDialog(
            QStringLiteral("Удалить файл?"), text, QStringLiteral("Отмена"), QStringLiteral("Удалить"));
        // The answer has three values: a dialog closed without a choice gives none, which differs
        // from true and so keeps the file.
        if (!self || m_disposed || !downloads || yes != true)
            co_return;
        co_await downloads->remove(downloadId);
        co_return;
    }

    const std::optional<PlayerInfo> info = m_appViewModel ? m_appViewModel->playerInfo() : std::nullopt;
    if (!info) {
        if (m_services.dialogs)
            co_await m_services.dialogs->showAppMessageDialog(QString::fromUtf8(kNoDownloadLink));
        co_return;
    }
    MovieDownloadManager::StartRequest request;
    request.movieId = m_movie->id;
    request.movieTitle = m_movie->title;
    if (!m_movie->poster.isNull())
        request.poster = m_movie->poster;
    request.url = info->createDownloadLink(voiceButton.value(QStringLiteral("pageUrl")).toString(), voice);
    request.voice = voice;
    request.season = optionalText(voiceButton.value(QStringLiteral("season")));
    request.episode = optionalText(voiceButton.value(QStringLiteral("episode")));
    const std::optional<DownloadEntry> started = co_await downloads->startWithSaveDialog(request);
    // No entry means that no download began, and then nothing is announced.
    if (!self || m_disposed || !started)
        co_return;
    Q_EMIT snackbarRequested(QString::fromUtf8(kDownloadStarted));
}

// Builds the text by which a voice button is matched with a playlist row. Absent, null and empty
// parts all give an empty field, while the separators stay: season 2, episode 5 and voice "A" give
// "2|5|A", and a film with that voice gives "||A".
QString DetailsViewModel::playlistKey(const QVariant &season, const QVariant &episode, const QVariant &voice)
{
    return optionalText(season).value_or(QString()) + u'|' + optionalText(episode).value_or(QString()) + u'|'
        + optionalText(voice).value_or(QString());
}

QStringList DetailsViewModel::playlistKeys() const
{
    QStringList keys;
    if (!m_movie || !m_playlistStream)
        return keys;
    for (const PlaylistItem &item : m_playlistStream->value())
        if (item.movieId == m_movie->id)
            keys.append(playlistKey(item.season, item.episode, item.voice));
    return keys;
}

QCoro::Task<> DetailsViewModel::addToPlaylist(QVariantMap voiceButton)
{
    const QString pageUrl = voiceButton.value(QStringLiteral("pageUrl")).toString();
    if (!m_movie || m_disposed || pageUrl.isEmpty())
        co_return;
    PlaylistItem item;
    item.movieId = m_movie->id;
    const std::optional<QString> voice = optionalText(voiceButton.value(QStringLiteral("voice")));
    item.url = PlayerInfo::getWebViewUrl(pageUrl, voice.value_or(QString()), m_services.siteHost);
    // Absent parts stay null in the table, as the playlist screen reads them.
    if (const auto season = optionalText(voiceButton.value(QStringLiteral("season"))))
        item.season = *season;
    if (const auto episode = optionalText(voiceButton.value(QStringLiteral("episode"))))
        item.episode = *episode;
    if (voice)
        item.voice = *voice;
    bool added = false;
    // The request wrapper drops the task, so an exception leaving this coroutine would vanish with
    // it. Catching it here turns it into a message for the user.
    try {
        // The title is stored: its load cached it (a title without a stored record has no voices).
        added = m_repository->addToPlaylist(item);
    } catch (const DbError &e) {
        qCWarning(lcDetails).noquote() << "DetailsViewModel: addToPlaylist: " + e.message();
        m_message = QStringLiteral("Не удалось добавить в плейлист: ") + e.message();
        notify();
        co_return;
    }
    // A false result is not a failure: it selects the text saying that the entry is already in the
    // playlist.
    Q_EMIT snackbarRequested(QString::fromUtf8(added ? kAddedToPlaylist : kAlreadyInPlaylist));
}

QCoro::Task<> DetailsViewModel::openTorrent(QString link)
{
    if (m_disposed || !m_services.launcher)
        co_return;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QStringList schemes {QStringLiteral("magnet"), QStringLiteral("http"), QStringLiteral("https")};
    // Anything else is not a link at all: nothing to open, nothing to copy.
    if (!url.isValid() || !schemes.contains(url.scheme(), Qt::CaseInsensitive))
        co_return;
    QPointer<DetailsViewModel> self(this);
    // When no program takes the link, the user is offered a copy of it. `link` is the coroutine's
    // own copy, so it is still there after both waits.
    const bool opened = co_await m_services.launcher->openWithHandler(url, schemes);
    if (opened || !self || m_disposed || !m_services.dialogs)
        co_return;
    const std::optional<bool> copy = co_await m_services.dialogs->showConfirmDialog(QString::fromUtf8(kNoTorrentClient),
        QString::fromUtf8(kNoTorrentClientText), QStringLiteral("Закрыть"), QString::fromUtf8(kCopyLink));
    if (copy != true)
        co_return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(link.trimmed());
    // The copy to the clipboard needs nothing from this object, but the signal does, hence the
    // check only here.
    if (self && !m_disposed)
        Q_EMIT snackbarRequested(QString::fromUtf8(kLinkCopied));
}

QCoro::Task<> DetailsViewModel::presentMessage()
{
    if (!m_message || m_disposed)
        co_return;
    // The text is copied and the pending message cleared before a dialog opens. A message set
    // while the dialog is up is therefore not wiped, and the same one is not presented twice.
    const QString message = *m_message;
    clearMessage();
    if (!m_services.dialogs)
        co_return;
    QPointer<DetailsViewModel> self(this);
    if (message == QLatin1String(kLoginRequired)) {
        const std::optional<bool> login
            = co_await m_services.dialogs->showSuggestLoginDialog(QStringLiteral("подписки"));
        if (self && !m_disposed && login == true)
            Q_EMIT loginRequested();
        co_return;
    }
    co_await m_services.dialogs->showAppMessageDialog(message);
}

// Dropping the task does not stop the coroutine: QCoro runs it on to its end. The same holds for
// the request methods below.
void DetailsViewModel::requestPresentMessage()
{
    static_cast<void>(presentMessage());
}

void DetailsViewModel::requestAddComment(const QString &text)
{
    static_cast<void>(addComment(text));
}

void DetailsViewModel::requestRateMovie(int rating)
{
    static_cast<void>(rateMovie(rating));
}

void DetailsViewModel::requestToggleFavorite(int listId)
{
    static_cast<void>(toggleFavorite(listId));
}

void DetailsViewModel::requestToggleSubscription()
{
    static_cast<void>(toggleSubscription());
}

// An index outside the list is ignored. The sequel is turned into a movie of its own before
// loading, so replacing m_movie inside load() cannot pull the source away.
void DetailsViewModel::openSequel(int index)
{
    if (!m_movie || index < 0 || index >= m_movie->sequels.size())
        return;
    static_cast<void>(loadMovie(m_movie->sequels.at(index).mapToMovieDto()));
}

void DetailsViewModel::requestPlay(
    const QString &url, const QVariant &voice, const QVariant &season, const QVariant &episode)
{
    static_cast<void>(
        playUrl(url, optionalText(voice).value_or(QString()), optionalText(season), optionalText(episode)));
}

void DetailsViewModel::requestDownloadAction(const QVariantMap &voiceButton)
{
    static_cast<void>(downloadAction(voiceButton));
}

void DetailsViewModel::requestAddToPlaylist(const QVariantMap &voiceButton)
{
    static_cast<void>(addToPlaylist(voiceButton));
}

void DetailsViewModel::requestOpenTorrent(const QString &link)
{
    static_cast<void>(openTorrent(link));
}

void DetailsViewModel::clearMessage()
{
    m_message.reset();
    notify();
}

// Ends the page's work while the object may live on. The flag silences notify() and blocks further
// actions, the raised generation makes waiting loads stop, and dropping the streams ends the
// updates from the database.
void DetailsViewModel::dispose()
{
    m_disposed = true;
    stopLoadRetries();
    ++m_generation;
    m_playlistStream.reset();
    m_watchedStream.reset();
}

QString DetailsViewModel::ratingText() const
{
    // The dash stands for a null rating only; an empty text that is not null is returned as it is.
    if (!m_movie || m_movie->ratingZyn.isNull())
        return QStringLiteral("—");
    return m_movie->ratingZyn;
}

QString DetailsViewModel::placeholderImage() const
{
    if (!m_appViewModel || !m_appViewModel->playerInfo() || m_appViewModel->playerInfo()->mainDomain.isEmpty())
        return {};
    return QStringLiteral("https://") + m_appViewModel->playerInfo()->mainDomain + QStringLiteral("/img/none.webp");
}

// Merges the crew lists so that each person appears once. The place comes from the first list
// naming them and the role from the last: someone with id 7 who is first among the producers and
// also directs stays at index 0 but is shown as "Режиссёр".
QVariantList DetailsViewModel::crewOf(const MovieDto &movie)
{
    struct Member
    {
        CastBaseDto person;
        QString role;
    };
    QList<Member> members;
    // Maps a person's id to their index in `members`. An index stays right as the list grows,
    // because entries are only appended.
    QHash<qint64, qsizetype> at;
    const auto add = [&](const QList<CastBaseDto> &people, const QString &role) {
        for (const CastBaseDto &person : people) {
            const auto found = at.constFind(person.id);
            if (found != at.cend()) {
                members[*found].role = role;
                continue;
            }
            at.insert(person.id, members.size());
            members.append({person, role});
        }
    };
    add(movie.producer, QStringLiteral("Продюсер"));
    add(movie.directors, QStringLiteral("Режиссёр"));
    add(movie.scenario, QStringLiteral("Сценарист"));
    add(movie.operator_, QStringLiteral("Оператор"));
    add(movie.composer, QStringLiteral("Композитор"));
    QVariantList out;
    out.reserve(members.size());
    for (const Member &m : members) {
        out.append(QVariantMap {{QStringLiteral("id"), m.person.id}, {QStringLiteral("name"), m.person.name},
            {QStringLiteral("poster"), m.person.poster}, {QStringLiteral("role"), m.role}});
    }
    return out;
}

// Derives the three lists from the current movie, the watched parts and the download states. It
// runs on each of its sources' change signals and emits itemsChanged; emitting changed here would
// call it again without end.
void DetailsViewModel::rebuildItems()
{
    if (m_disposed)
        return;
    // Without a movie the lists are emptied and still announced, so that no rows of an earlier
    // title remain on show.
    if (!m_movie) {
        m_videoItems.clear();
        m_torrentItems.clear();
        m_trailerItems.clear();
        Q_EMIT itemsChanged();
        return;
    }
    QList<QPair<QString, QString>> watchedPairs;
    watchedPairs.reserve(m_watchedParts.size());
    for (const WatchedPart &part : m_watchedParts)
        watchedPairs.append({part.season, part.episode});
    const MovieDto &movie = *m_movie;
    m_videoItems = MovieUrlsBuilder::toQml(
        MovieUrlsBuilder::createMovieUrlItems(m_downloads, movie.id, movie.playerUrls, movie.seasons, watchedPairs));
    m_torrentItems = MovieUrlsBuilder::toQml(MovieUrlsBuilder::createTorrentUrlItems(movie.torrentUrls));
    // Stays absent when the title has no player links, which is kept distinct from an empty list
    // of trailers.
    std::optional<QList<PlayerTrailer>> trailers;
    if (movie.playerUrls)
        trailers = movie.playerUrls->trailers;
    m_trailerItems = MovieUrlsBuilder::toQml(MovieUrlsBuilder::createMovieUrlTrailersItems(trailers));
    Q_EMIT itemsChanged();
}

QVariant DetailsViewModel::movieValue() const
{
    // With no movie this is an invalid variant, which QML sees as undefined.
    return m_movie ? QVariant::fromValue(*m_movie) : QVariant();
}

QVariantList DetailsViewModel::commentsValue() const
{
    QVariantList out;
    out.reserve(m_comments.size());
    for (const CommentDto &c : m_comments)
        out.append(QVariant::fromValue(c));
    return out;
}

QVariantList DetailsViewModel::watchedPartsValue() const
{
    QVariantList out;
    out.reserve(m_watchedParts.size());
    for (const WatchedPart &p : m_watchedParts)
        out.append(QVariant::fromValue(p));
    return out;
}

} // namespace zyn
