#pragma once

#include "data/db/app_database.h"
#include "data/dto/account_records.h"
#include "data/dto/library_records.h"
#include "data/dto/movie_dto.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "ui/components/screen_view_model.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

class AppViewModel;
class DialogHost;
class MainRepository;
class MovieDownloadManager;
class Preferences;
class UrlLauncher;

// Where the details screen's actions reach beyond the title: the download list, the shared dialogs,
// the site host sent with player addresses and the system's URL launcher (torrent links). Each may
// be absent (tests of the state alone).
struct DetailsServices
{
    MovieDownloadManager *downloads = nullptr;
    DialogHost *dialogs = nullptr;
    QString siteHost;
    UrlLauncher *launcher = nullptr;
};

// The state behind the details screen of one title: the title (the partial record at once, the
// full one with its player links and torrents once loaded), its bookmark and subscription, its
// comments and watched parts, and the screen's actions on it. Every change notifies through
// changed(). A load started later supersedes an earlier one: what the earlier one still brings
// back is dropped, so the screen never shows one title's links or comments under another's name.
class DetailsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasMovie READ hasMovie NOTIFY changed)
    Q_PROPERTY(QVariant movie READ movieValue NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QVariantList comments READ commentsValue NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(bool isSubscribed READ isSubscribed NOTIFY changed)
    Q_PROPERTY(QVariantList watchedParts READ watchedPartsValue NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QVariantList crew READ crewValue NOTIFY changed)
    Q_PROPERTY(QString placeholderImage READ placeholderImage NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList videoItems READ videoItems NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList torrentItems READ torrentItems NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList trailerItems READ trailerItems NOTIFY itemsChanged)
    // The voices of this title in the playlist, each as playlistKey() makes it.
    Q_PROPERTY(QStringList playlistKeys READ playlistKeys NOTIFY changed)
    // What the service could not be asked for and has not come since (a try again on its way
    // included): the full record, the player links (the "Видео" and "Трейлеры" tabs), the
    // torrents and the comments. The screen shows each failure where the part would be, while
    // loadFailed; the base class asks again for all of them (see ScreenViewModel).
    Q_PROPERTY(bool recordFailed READ recordFailed NOTIFY changed)
    Q_PROPERTY(bool linksFailed READ linksFailed NOTIFY changed)
    Q_PROPERTY(bool torrentsFailed READ torrentsFailed NOTIFY changed)
    Q_PROPERTY(bool commentsFailed READ commentsFailed NOTIFY changed)

public:
    static constexpr auto kLoginRequired = "login_required";
    static constexpr auto kCommentAdded = "Комментарий добавлен, обновите страницу";
    static constexpr auto kCommentFailed = "Произошла ошибка...";
    static constexpr auto kNoDownloadLink = "Не удалось получить ссылку для скачивания. Попробуйте позже.";
    static constexpr auto kDownloadStarted = "Загрузка началась — смотрите в «Загрузки»";
    static constexpr auto kAddedToPlaylist = "Добавлено в плейлист";
    static constexpr auto kAlreadyInPlaylist = "Уже в плейлисте";
    static constexpr auto kNoTorrentClient = "Нет программы для торрентов";
    static constexpr auto kNoTorrentClientText
        = "На компьютере не найдено приложение, которое открывает торрент-ссылки. Установите торрент-клиент "
          "или скопируйте ссылку и откройте её в нём.";
    static constexpr auto kCopyLink = "Скопировать ссылку";
    static constexpr auto kLinkCopied = "Ссылка скопирована";

    using Services = DetailsServices;

    // Starts loading `movie` (or, without one, the application's selected title) without waiting.
    // With no title at all it stays as it starts: loading, no title.
    DetailsViewModel(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
        std::optional<MovieDto> movie, Services services = {}, QObject *parent = nullptr);
    // Made by its screen in QML: it starts with the application's selected title once it knows
    // its application (see ScreenViewModel).
    explicit DetailsViewModel(QObject *parent = nullptr);
    ~DetailsViewModel() override;

    [[nodiscard]] const std::optional<MovieDto> &movie() const { return m_movie; }
    [[nodiscard]] bool hasMovie() const { return m_movie.has_value(); }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const QList<CommentDto> &comments() const { return m_comments; }
    [[nodiscard]] bool isFavorite() const { return m_isFavorite; }
    [[nodiscard]] const std::optional<FavoriteDto> &favorite() const { return m_favorite; }
    [[nodiscard]] bool isSubscribed() const { return m_isSubscribed; }
    [[nodiscard]] const std::optional<NotificationDto> &notification() const { return m_notification; }
    [[nodiscard]] const QList<WatchedPart> &watchedParts() const { return m_watchedParts; }
    [[nodiscard]] const std::optional<QString> &message() const { return m_message; }
    // The own-service rating as the synopsis shows it: "—" when the title has none.
    [[nodiscard]] QString ratingText() const;
    [[nodiscard]] QString placeholderImage() const;
    [[nodiscard]] const QVariantList &videoItems() const { return m_videoItems; }
    [[nodiscard]] const QVariantList &torrentItems() const { return m_torrentItems; }
    [[nodiscard]] const QVariantList &trailerItems() const { return m_trailerItems; }
    [[nodiscard]] QStringList playlistKeys() const;
    // What tells one voice row of a title from another: season, episode and voice, "" for absent
    // (MovieUrlItemView makes the same of its row).
    [[nodiscard]] static QString playlistKey(const QVariant &season, const QVariant &episode, const QVariant &voice);
    [[nodiscard]] bool recordFailed() const { return m_recordFailed; }
    [[nodiscard]] bool linksFailed() const { return m_linksFailed; }
    [[nodiscard]] bool torrentsFailed() const { return m_torrentsFailed; }
    [[nodiscard]] bool commentsFailed() const { return m_commentsFailed; }

    // The crew row: producers, directors, writers, cinematographers and composers, each person
    // once, in the order of first appearance, with the role of their last appearance. Each entry
    // is {id, name, poster, role}.
    [[nodiscard]] static QVariantList crewOf(const MovieDto &movie);

    // The awaitable forms of the actions (the invokables below start them without waiting).
    QCoro::Task<> loadMovie(MovieDto movie);
    QCoro::Task<> addComment(QString text);
    QCoro::Task<> rateMovie(qint64 rating);
    QCoro::Task<> toggleFavorite(qint64 listId = 2);
    QCoro::Task<> toggleSubscription();
    QCoro::Task<> markWatched(std::optional<SeasonAndEpisode> seasonAndEpisode = std::nullopt);
    // Marks what is played watched (the episode when both texts are given, else the title), then
    // hands the player address on through playRequested, with the part it plays (the title,
    // season, episode and voice; one of the title's trailers keeps no position).
    QCoro::Task<> playUrl(QString url, QString voice, std::optional<QString> season, std::optional<QString> episode);
    // A voice row's download button: cancels a running download, offers to delete a finished one,
    // or starts one through the save dialog.
    QCoro::Task<> downloadAction(QVariantMap voiceButton);
    // A voice row into the playlist: the title, season, episode, voice and the player address
    // playUrl would open. Told in the snack bar; a voice already there is not added again.
    QCoro::Task<> addToPlaylist(QVariantMap voiceButton);
    // A torrent row's link to the system (the torrent client; a web address to the browser). When
    // no application takes it, a dialog says so and offers to copy the link.
    QCoro::Task<> openTorrent(QString link);

    // Shows the pending message and clears it: "login_required" as the suggest-login dialog for
    // subscriptions (loginRequested when the user accepts), any other text in the message dialog.
    QCoro::Task<> presentMessage();
    Q_INVOKABLE void requestPresentMessage();
    Q_INVOKABLE void requestAddComment(const QString &text);
    Q_INVOKABLE void requestRateMovie(int rating);
    // listId 0 removes the bookmark only; 1, 2 or 3 adds into that list when there is none.
    Q_INVOKABLE void requestToggleFavorite(int listId = 2);
    Q_INVOKABLE void requestToggleSubscription();
    // The sequel at `index` of the title's sequels, as a partial record.
    Q_INVOKABLE void openSequel(int index);
    // season and episode: undefined, null or empty when the whole title is played.
    Q_INVOKABLE void requestPlay(
        const QString &url, const QVariant &voice, const QVariant &season, const QVariant &episode);
    Q_INVOKABLE void requestDownloadAction(const QVariantMap &voiceButton);
    Q_INVOKABLE void requestAddToPlaylist(const QVariantMap &voiceButton);
    Q_INVOKABLE void requestOpenTorrent(const QString &link);
    Q_INVOKABLE void clearMessage();
    // The screen is going: the streams stop, nothing more is notified.
    Q_INVOKABLE void dispose();

protected:
    bool attach(ZynApp &app) override;

private:
    void start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
        std::optional<MovieDto> movie, Services services);

Q_SIGNALS:
    void changed();
    void itemsChanged();
    // The player address to open, once the part played is marked watched, and the part for the
    // player (AppRouter::play).
    void playRequested(const QString &address, const QVariantMap &part);
    // The user agreed to sign in.
    void loginRequested();
    // A transient notice for the snack bar.
    void snackbarRequested(const QString &text);

private:
    // loadMovie; `again`: a try again of the same title, whose failures show until it is done.
    QCoro::Task<> load(MovieDto movie, bool again);
    // Asks again for the parts of the shown record that could not be asked for.
    QCoro::Task<> reloadFailedParts();
    // Reports the outcome of a load to the base class: what failed is asked for again.
    void reportParts();
    void notify();
    void rebuildItems();
    // Static: a load resumed after the view model has gone must not touch it, not even to ask.
    [[nodiscard]] static bool isCurrent(const QPointer<DetailsViewModel> &self, quint64 generation);
    [[nodiscard]] std::optional<QString> userKey() const;
    [[nodiscard]] QVariant movieValue() const;
    [[nodiscard]] QVariantList commentsValue() const;
    [[nodiscard]] QVariantList watchedPartsValue() const;
    [[nodiscard]] QString messageText() const { return m_message.value_or(QString()); }
    [[nodiscard]] QVariantList crewValue() const { return m_movie ? crewOf(*m_movie) : QVariantList(); }

    AppViewModel *m_appViewModel = nullptr;
    Preferences *m_preferences = nullptr;
    MainRepository *m_repository = nullptr;
    Services m_services;
    QPointer<MovieDownloadManager> m_downloads;

    std::optional<MovieDto> m_movie;
    bool m_isLoading = true;
    QList<CommentDto> m_comments;
    bool m_isFavorite = false;
    std::optional<FavoriteDto> m_favorite;
    bool m_isSubscribed = false;
    std::optional<NotificationDto> m_notification;
    QList<WatchedPart> m_watchedParts;
    std::optional<QString> m_message;
    QVariantList m_videoItems;
    QVariantList m_torrentItems;
    QVariantList m_trailerItems;
    bool m_recordFailed = false;
    bool m_linksFailed = false;
    bool m_torrentsFailed = false;
    bool m_commentsFailed = false;

    // Which load is the latest: a load's steps after a wait go on only while it still is.
    quint64 m_generation = 0;
    bool m_disposed = false;
    DbStreamPtr<PlaylistItem> m_playlistStream;
    DbStreamPtr<WatchedPart> m_watchedStream;
};

} // namespace zyn
