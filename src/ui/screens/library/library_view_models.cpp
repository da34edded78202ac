/*
 * Keeps the library screens' lists in step with polling database streams and carries out the
 * user's clear and remove requests. attach() stores the collaborators and then calls follow(),
 * where most screens subscribe; the history waits for start() instead. A delivery goes from the
 * stream into a list model or the playlist entries, and one equal to what is shown changes
 * nothing. Destructive requests run the other way: a coroutine waits for confirm(), checks that
 * its object still exists, and changes the database through write(), which logs a failure instead
 * of letting it escape.
 */
#include "ui/screens/library/library_view_models.h"

#include "app.h"
#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "ui/components/dialog_host.h"

#include <exception>

namespace zyn {

// A null title or null genres becomes an empty string, while poster and rating pass through as
// they came, null included.
MovieDto partialTitle(
    const QString &id, const QString &title, const QString &genres, const QString &poster, const QString &rating)
{
    MovieDto m = MovieDto::fromId(id);
    m.title = title.isNull() ? QStringLiteral("") : title;
    m.genres = genres.isNull() ? QStringLiteral("") : genres;
    m.poster = poster;
    m.rating = rating;
    return m;
}

// --- Common ---

bool LibraryViewModel::attach(ZynApp &app)
{
    // The pointers are set before follow() runs because the overrides use m_repository without
    // checking it. On the false path nothing has been subscribed.
    m_repository = app.repository();
    m_preferences = app.preferences();
    m_dialogs = app.dialogs();
    if (!m_repository) {
        qCWarning(lcUi).noquote() << QString::fromLatin1(metaObject()->className())
                + QStringLiteral(": the application has no repository");
        return false;
    }
    follow();
    return true;
}

// The strings are taken by value so that they live in the coroutine frame while the dialog is
// open; references to a caller's strings could dangle by the time it resumes.
QCoro::Task<bool> LibraryViewModel::confirm(QString title, QString text, QString confirmLabel)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<DialogHost> dialogs = m_dialogs;
    // With no dialog host the question can't be asked, and that counts as a no, so nothing is
    // deleted unasked.
    if (!dialogs)
        co_return false;
    QString cancelLabel = QStringLiteral("Отмена");
    const std::optional<bool> answer = co_await dialogs->showConfirmDialog(title, text, cancelLabel, confirmLabel);
    // The answer has three states: true gives true, while false and an empty optional (no answer)
    // both compare unequal to true. self is tested because this object may have been destroyed
    // during the wait.
    co_return self &&answer == true;
}

// Runs the change synchronously, so it has finished or failed by the time this returns. Callers
// get no result, and only exceptions derived from std::exception are caught.
void LibraryViewModel::write(const char *what, const std::function<void()> &change)
{
    try {
        change();
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << QString::fromLatin1(what) + QStringLiteral(" failed: ")
                + QString::fromUtf8(e.what());
    }
}

// Callers connect their own handlers to the stream before calling this. Qt runs slots in
// connection order, so on a direct delivery the new data is in place before the failure state is
// lifted.
void LibraryViewModel::followReadings(DbStreamBase *stream, std::function<QString(const QString &)> failureText)
{
    // The retry closure below is handed on and may outlive the stream, for instance after a new
    // subscription replaces it. The guarded pointer then makes a late retry do nothing.
    QPointer<DbStreamBase> watched(stream);
    connect(stream, &DbStreamBase::updated, this, [this] {
        setListFailed(false);
        setLoadSucceeded();
    });
    connect(stream, &DbStreamBase::error, this, [this, watched, failureText](const QString &message) {
        setListFailed(true);
        setLoadFailed(failureText(message), [watched] {
            if (watched)
                watched->pollNow();
        });
    });
}

// Signals on a change only: three failed readings in a row emit once, and the next good one emits
// once more.
void LibraryViewModel::setListFailed(bool failed)
{
    if (m_listFailed == failed)
        return;
    m_listFailed = failed;
    Q_EMIT listFailedChanged();
}

// --- Bookmarks ---

FavoritesViewModel::FavoritesViewModel(QObject *parent)
    : LibraryViewModel(parent)
{ }

// List ids count from 1 and the array from 0: id 1 gives m_lists[0], id 3 gives m_lists[2], and 0
// or 4 gives null.
TitleListModel *FavoritesViewModel::list(qint64 listId)
{
    return listId >= 1 && listId <= 3 ? &m_lists[listId - 1] : nullptr;
}

void FavoritesViewModel::follow()
{
    m_stream = m_repository->flowListFavorite();
    // The lambda may hold this raw pointer because the stream is also the sender: once it is
    // destroyed, its connections go with it.
    DbStream<FavoriteDto> *stream = m_stream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] { take(stream->value()); });
    followReadings(stream, [](const QString &) { return QString::fromUtf8(kLoadFailedMessage); });
}

// Splits one delivery into three lists, keeping its order within each. With list ids 2, 1, 2 the
// first and third records go to m_lists[1] and the second to m_lists[0]; a record with an id
// outside 1 to 3 is left out.
void FavoritesViewModel::take(const QList<FavoriteDto> &favorites)
{
    QList<MovieDto> lists[3];
    for (const FavoriteDto &f : favorites)
        if (f.listId >= 1 && f.listId <= 3)
            lists[f.listId - 1].append(partialTitle(f.id, f.title, f.genres, f.poster, f.rating));
    // An unchanged list keeps its cards, and with them the keyboard focus.
    for (int i = 0; i < 3; ++i)
        if (m_lists[i].titles() != lists[i])
            m_lists[i].reset(std::move(lists[i]));
}

// The task starts running at the call and goes on after the returned object is dropped, so QML
// doesn't wait for the answer.
void FavoritesViewModel::requestClear()
{
    clear();
}

QCoro::Task<> FavoritesViewModel::clear()
{
    QPointer<FavoritesViewModel> self(this);
    QString title = QStringLiteral("Очистить закладки");
    QString text = QStringLiteral("Вы действительно хотите безвозвратно очистить все закладки?");
    QString confirmLabel = QStringLiteral("Очистить");
    // Named: the compiler mishandles temporaries inside a co_await expression.
    const bool yes = co_await confirm(title, text, confirmLabel);
    // self comes first: after the wait, no member may be touched until it is known that the object
    // still exists.
    if (!self || !yes)
        co_return;
    MainRepository *repository = m_repository;
    // The models aren't touched here; they empty when the stream delivers the cleared list.
    write("FavoritesViewModel: clearFavorites", [repository] { repository->clearFavorites(); });
}

// --- History ---

HistoryViewModel::HistoryViewModel(QObject *parent)
    : LibraryViewModel(parent)
{ }

// Does nothing until attach() has supplied a repository. follow() is empty in this class, so
// without this call the history stays empty.
void HistoryViewModel::start()
{
    if (!m_repository)
        return;
    m_stream = m_repository->getWatched();
    DbStream<MovieDto> *stream = m_stream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] {
        // Read before the text is cleared, so that changed() fires only when an error really goes
        // away. The titles need no signal here, as their model notifies by itself.
        const bool wasError = !m_errorText.isEmpty();
        m_errorText.clear();
        if (m_titles.titles() != stream->value())
            m_titles.reset(stream->value());
        if (wasError)
            Q_EMIT changed();
    });
    // Only the error text changes, so titles delivered earlier stay in the model. This keeps the
    // bare message, while the load failure reported below carries a prefix.
    connect(stream, &DbStreamBase::error, this, [this](const QString &message) {
        m_errorText = message;
        Q_EMIT changed();
    });
    followReadings(stream, [](const QString &message) { return QStringLiteral("Ошибка истории: ") + message; });
}

void HistoryViewModel::requestClear()
{
    clear();
}

QCoro::Task<> HistoryViewModel::clear()
{
    QPointer<HistoryViewModel> self(this);
    QString title = QStringLiteral("Очистить историю");
    QString text = QStringLiteral("Вы действительно хотите безвозвратно очистить всю историю?");
    QString confirmLabel = QStringLiteral("Очистить");
    // Named: the compiler mishandles temporaries inside a co_await expression.
    const bool yes = co_await confirm(title, text, confirmLabel);
    if (!self || !yes)
        co_return;
    MainRepository *repository = m_repository;
    write("HistoryViewModel: clearWatched", [repository] { repository->clearWatched(); });
    // At once, not at the stream's next delivery.
    m_titles.reset();
}

// --- Subscriptions ---

SubscriptionsViewModel::SubscriptionsViewModel(QObject *parent)
    : LibraryViewModel(parent)
{ }

// Rebuilds the titles from every delivery and compares them with those on show, so a poll that
// found nothing new doesn't reset the model.
void SubscriptionsViewModel::follow()
{
    m_stream = m_repository->flowListNotification();
    DbStream<NotificationDto> *stream = m_stream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] {
        QList<MovieDto> titles;
        for (const NotificationDto &n : stream->value())
            titles.append(partialTitle(n.id, n.title, n.genres, n.poster, n.rating));
        if (m_titles.titles() != titles)
            m_titles.reset(std::move(titles));
    });
    followReadings(stream, [](const QString &) { return QString::fromUtf8(kLoadFailedMessage); });
}

// --- Playlist ---

PlaylistViewModel::PlaylistViewModel(QObject *parent)
    : LibraryViewModel(parent)
{ }

void PlaylistViewModel::follow()
{
    m_stream = m_repository->flowPlaylistWithData();
    DbStream<PlaylistItemWithData> *stream = m_stream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] {
        // changed() makes QML read the whole entries list again, as it is a plain value without
        // row-by-row updates. Skipping equal deliveries avoids that on every poll.
        if (m_entries == stream->value())
            return;
        m_entries = stream->value();
        Q_EMIT changed();
    });
}

// Only parts that are present are joined, so no stray separator appears: episode "5" with no
// season or voice gives "Э5".
QString PlaylistViewModel::detailLine(const PlaylistItem &item)
{
    QStringList parts;
    if (!item.season.isEmpty())
        parts.append(QStringLiteral("С") + item.season);
    if (!item.episode.isEmpty())
        parts.append(QStringLiteral("Э") + item.episode);
    if (!item.voice.isEmpty())
        parts.append(item.voice);
    return parts.join(QStringLiteral(" · "));
}

QVariantList PlaylistViewModel::entriesValue() const
{
    QVariantList out;
    out.reserve(m_entries.size());
    for (const PlaylistItemWithData &e : m_entries) {
        // A null rating becomes an invalid QVariant, which QML sees as undefined, while an empty
        // one stays a string. The poster is treated differently: null becomes an empty string.
        const auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
        out.append(QVariantMap {
            {QStringLiteral("id"), e.item.idValue()},
            {QStringLiteral("url"), e.item.url},
            {QStringLiteral("title"), e.movie.title},
            {QStringLiteral("poster"), e.movie.poster.isNull() ? QStringLiteral("") : e.movie.poster},
            {QStringLiteral("rating"), text(e.movie.rating)},
            {QStringLiteral("detail"), detailLine(e.item)},
            {QStringLiteral("watched"), e.watchedPartId.has_value()},
            {QStringLiteral("movie"), QVariant::fromValue(e.movie)},
            // What the entry plays, for the player's playback position (AppRouter::play).
            {QStringLiteral("part"),
                QVariantMap {{QStringLiteral("movieId"), e.item.movieId}, {QStringLiteral("season"), e.item.season},
                    {QStringLiteral("episode"), e.item.episode}, {QStringLiteral("voice"), e.item.voice}}},
        });
    }
    return out;
}

void PlaylistViewModel::requestRemove(int index)
{
    remove(index);
}

// The index is checked before anything is asked: with three entries, 0 to 2 pass, and -1 or 3 ends
// without a dialog.
QCoro::Task<> PlaylistViewModel::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        co_return;
    // The entry asked about, whatever the list does while the question is open.
    const std::optional<qint64> id = m_entries.at(index).item.id;
    QPointer<PlaylistViewModel> self(this);
    QString title = QStringLiteral("Удалить фильм");
    QString text = QStringLiteral("Удалить этот элемент из плейлиста?");
    QString confirmLabel = QStringLiteral("Удалить");
    const bool yes = co_await confirm(title, text, confirmLabel);
    if (!self || !yes || !id)
        co_return;
    MainRepository *repository = m_repository;
    // A plain copy of the id lets the lambda work without this object or its list.
    const qint64 entryId = *id;
    write("PlaylistViewModel: removeFromPlaylistById",
        [repository, entryId] { repository->removeFromPlaylistById(entryId); });
}

void PlaylistViewModel::requestClear()
{
    clear();
}

QCoro::Task<> PlaylistViewModel::clear()
{
    QPointer<PlaylistViewModel> self(this);
    QString title = QStringLiteral("Очистить плейлист");
    QString text = QStringLiteral("Вы действительно хотите безвозвратно очистить весь плейлист?");
    QString confirmLabel = QStringLiteral("Очистить");
    // Named: the compiler mishandles temporaries inside a co_await expression.
    const bool yes = co_await confirm(title, text, confirmLabel);
    if (!self || !yes)
        co_return;
    MainRepository *repository = m_repository;
    Preferences *preferences = m_preferences;
    // Both steps share one write(), in this order: if clearing the playlist throws, the stored
    // order is left as it was.
    write("PlaylistViewModel: clearPlaylist", [repository, preferences] {
        repository->clearPlaylist();
        // The order of no entries: the empty list joined with "|".
        if (preferences)
            preferences->setPlaylistIdsInOrder(QStringList {}.join(u'|'));
    });
}

} // namespace zyn
