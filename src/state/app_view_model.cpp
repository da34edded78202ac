/*
 * Holds what the screens share behind one change signal, so a single emission makes every bound
 * property read again. The two loads are coroutines fed by the injected sources: each awaits its
 * source, checks that this object still exists, stores the outcome and then notifies. Account
 * loads and sign-outs meet in a counter that a load compares before and after its wait.
 */
#include "state/app_view_model.h"

#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"

#include <QPointer>

namespace zyn {

AppViewModel::Sources AppViewModel::Sources::of(MainRepository *repository)
{
    // The captured repository is a raw pointer, so it must outlive every call made through these
    // sources.
    return {.user = [repository](QString key) { return repository->networkManager().getUserDto(std::move(key)); },
        .playerInfo = [repository] { return repository->getPlayerInfo(); }};
}

AppViewModel::AppViewModel(Preferences *preferences, Sources sources, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_sources(std::move(sources))
{
    // The task runs at once up to its first wait, so both members it reads must already be set by
    // the initialiser list.
    const QString key = m_preferences->userKey();
    if (!key.isEmpty())
        // Not awaited: QCoro lets a dropped task run to its end and free itself.
        static_cast<void>(loadUser(key));
}

AppViewModel::~AppViewModel() = default;

QCoro::Task<> AppViewModel::loadUser(std::optional<QString> userKey)
{
    QPointer<AppViewModel> self(this);
    const QString key = userKey ? *userKey : m_preferences->userKey();
    // Compared again after the wait: if this reads 2 and a sign-out makes it 3, the result is
    // dropped before the token is stored or anything is emitted.
    const quint64 signOuts = m_signOuts;
    std::optional<UserRecord> user;
    if (!key.isEmpty() && m_sources.user) {
        auto task = m_sources.user(key);
        user = co_await task;
        // A sign-out while the account was on its way wins: the account must not come back.
        if (!self || m_signOuts != signOuts)
            co_return;
    }
    if (user) {
        const QString token = user->tvToken.trimmed();
        if (!token.isEmpty())
            m_preferences->setTvToken(token);
    }
    // Also reached with no account, after an empty key or a failed load; an account held until now
    // is then replaced by none.
    m_userDto = std::move(user);
    Q_EMIT changed();
}

void AppViewModel::requestPlayerInfo()
{
    static_cast<void>(loadPlayerInfo());
}

QCoro::Task<> AppViewModel::loadPlayerInfo()
{
    if (m_isPlayerInfoLoaded)
        co_return;
    QPointer<AppViewModel> self(this);
    std::optional<PlayerInfoRecord> info;
    if (m_sources.playerInfo) {
        auto task = m_sources.playerInfo();
        info = co_await task;
        if (!self)
            co_return;
    }
    m_playerInfo = std::move(info);
    m_isPlayerInfoLoaded = m_playerInfo.has_value();
    Q_EMIT changed();
}

void AppViewModel::setSelectedMovie(const TitleRecord &movie)
{
    m_selectedMovie = movie;
    Q_EMIT changed();
}

void AppViewModel::openMovieById(const QString &id)
{
    m_selectedMovie = TitleRecord::fromId(id);
    Q_EMIT changed();
}

void AppViewModel::setUserDto()
{
    // Counted even when no account is held, because a first load may still be waiting.
    ++m_signOuts;
    m_userDto.reset();
    Q_EMIT changed();
}

void AppViewModel::setSplashShown(bool shown)
{
    // The splash never comes back: only the first dismissal counts.
    if (!shown || m_splashShown)
        return;
    m_splashShown = true;
    Q_EMIT changed();
}

QVariant AppViewModel::userDtoValue() const
{
    return m_userDto ? QVariant::fromValue(*m_userDto) : QVariant();
}

QVariant AppViewModel::playerInfoValue() const
{
    return m_playerInfo ? QVariant::fromValue(*m_playerInfo) : QVariant();
}

QVariant AppViewModel::selectedMovieValue() const
{
    return m_selectedMovie ? QVariant::fromValue(*m_selectedMovie) : QVariant();
}

} // namespace zyn
