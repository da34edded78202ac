#pragma once

#include "state/app_records.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zyn {

class MainRepository;
class Preferences;

// What many screens share and what must survive navigation: the signed-in account, the service's
// player information, the title the details screen is to show, and whether the splash is gone.
// Every change notifies through changed().
class AppViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant userDto READ userDtoValue NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool premium READ premium NOTIFY changed)
    Q_PROPERTY(QVariant playerInfo READ playerInfoValue NOTIFY changed)
    Q_PROPERTY(bool isPlayerInfoLoaded READ isPlayerInfoLoaded NOTIFY changed)
    Q_PROPERTY(QVariant selectedMovie READ selectedMovieValue NOTIFY changed)
    Q_PROPERTY(bool splashShown READ splashShown WRITE setSplashShown NOTIFY changed)

public:
    // Where the account and the player information come from. A source should hand back the task
    // of a member coroutine (e.g. the account client's), not be a coroutine lambda itself: the
    // lambda's captures would be gone while the task waits. An empty source yields nothing.
    struct Sources
    {
        // The account for a user key; nothing on any failure (NetworkManager.getUserDto).
        std::function<QCoro::Task<std::optional<UserRecord>>(QString userKey)> user;
        // The service's player information; nothing on failure (MainRepository.getPlayerInfo).
        std::function<QCoro::Task<std::optional<PlayerInfoRecord>>()> playerInfo;

        // Both from the repository (its account client and its player information), as the
        // application has them.
        static Sources of(MainRepository *repository);
    };

    // Starts loading the account, without waiting, when a user key is stored.
    AppViewModel(Preferences *preferences, Sources sources, QObject *parent = nullptr);
    ~AppViewModel() override;

    [[nodiscard]] const std::optional<UserRecord> &userDto() const { return m_userDto; }
    [[nodiscard]] const std::optional<PlayerInfoRecord> &playerInfo() const { return m_playerInfo; }
    [[nodiscard]] const std::optional<TitleRecord> &selectedMovie() const { return m_selectedMovie; }
    [[nodiscard]] bool isPlayerInfoLoaded() const { return m_isPlayerInfoLoaded; }
    [[nodiscard]] bool splashShown() const { return m_splashShown; }
    [[nodiscard]] bool signedIn() const { return m_userDto.has_value(); }
    [[nodiscard]] bool premium() const { return m_userDto && m_userDto->isPremium(); }

    // Loads the account for `userKey`, or for the stored key when none is given; an empty key signs
    // the view out. Stores the account's TV token, trimmed, when it has a non-empty one.
    QCoro::Task<> loadUser(std::optional<QString> userKey = std::nullopt);
    // Loads the player information until one load succeeds; after that does nothing.
    QCoro::Task<> loadPlayerInfo();
    // Starts loadPlayerInfo without waiting for it (screens, on start).
    Q_INVOKABLE void requestPlayerInfo();

    void setSelectedMovie(const TitleRecord &movie);
    Q_INVOKABLE void openMovieById(const QString &id);
    // Signs the view out (the account becomes none); an account load still under way is dropped.
    Q_INVOKABLE void setUserDto();
    // Only ever goes from false to true; setting it again does nothing.
    void setSplashShown(bool shown);

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QVariant userDtoValue() const;
    [[nodiscard]] QVariant playerInfoValue() const;
    [[nodiscard]] QVariant selectedMovieValue() const;

    Preferences *m_preferences;
    Sources m_sources;
    std::optional<UserRecord> m_userDto;
    std::optional<PlayerInfoRecord> m_playerInfo;
    std::optional<TitleRecord> m_selectedMovie;
    bool m_splashShown = false;
    bool m_isPlayerInfoLoaded = false;
    quint64 m_signOuts = 0; // sign-outs so far: an account load older than the last one is dropped
};

} // namespace zyn
